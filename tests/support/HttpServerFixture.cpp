#include "support/HttpServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace ax::test {

namespace {

const int kStartTimeoutMs = int(kHangTimeout.count());

std::string scriptPath()
{
    return (std::filesystem::path(KELVOR_TEST_SUPPORT_DIR) / "http_server_fixture.py").string();
}

bool openssl(const std::string& folder, const std::vector<std::string>& arguments)
{
    return runChildProcess("/usr/bin/openssl", arguments, folder, {}) == 0;
}

bool makeAuthority(const std::string& folder, const std::string& name)
{
    return openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-keyout", name + "-ca.key", "-out", name + "-ca.pem", "-days", "2", "-subj",
                               "/CN=kelvor test " + name});
}

bool makeServer(const std::string& folder, const std::string& authority, const std::string& name)
{
    return openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                               name + ".key", "-out", name + ".csr", "-subj", "/CN=localhost"}) &&
        openssl(folder, {"x509", "-req", "-in", name + ".csr", "-CA", authority + "-ca.pem", "-CAkey",
                            authority + "-ca.key", "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile",
                            "server.ext"});
}

// A certificate for localhost from the trusted authority, valid only between the two dates, which
// "openssl ca" can set where "openssl x509" cannot.
bool makeDatedServer(const std::string& folder, const std::string& name, const std::string& from, const std::string& to)
{
    std::ofstream(folder + "/" + name + "-ca.cnf")
        << "[ca]\ndefault_ca = dated\n[dated]\ndatabase = " << name << "-index.txt\nnew_certs_dir = .\nserial = " << name
        << "-serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n[any]\ncommonName = supplied\n";
    std::ofstream(folder + "/" + name + "-index.txt");
    std::ofstream(folder + "/" + name + "-serial") << "01\n";
    return openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                               name + ".key", "-out", name + ".csr", "-subj", "/CN=localhost"}) &&
        openssl(folder, {"ca", "-batch", "-notext", "-config", name + "-ca.cnf", "-cert", "trusted-ca.pem", "-keyfile",
                            "trusted-ca.key", "-in", name + ".csr", "-out", name + ".pem", "-startdate", from, "-enddate", to,
                            "-extfile", "server.ext"});
}

}

bool TestCertificates::make(const std::string& folder)
{
    std::ofstream(folder + "/server.ext") << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                             "extendedKeyUsage=serverAuth\n";
    bool made = makeAuthority(folder, "trusted") && makeAuthority(folder, "unknown") &&
        makeServer(folder, "trusted", "server") && makeServer(folder, "unknown", "rogue") &&
        makeDatedServer(folder, "expired", "20200101000000Z", "20200201000000Z") &&
        makeDatedServer(folder, "future", "20400101000000Z", "20400201000000Z");
    std::error_code error;
    std::filesystem::copy_file(folder + "/trusted-ca.pem", folder + "/ca.pem", error);
    return made && !error;
}

HttpServerFixture::HttpServerFixture(const std::vector<std::string>& tlsFiles)
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string script = scriptPath();
    std::vector<std::string> words = {"python3", script};
    words.insert(words.end(), tlsFiles.begin(), tlsFiles.end());
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = -1;
    int failed = posix_spawn(&child, "/usr/bin/python3", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    toServer = input[1];
    fromServer = output[0];
    if (failed != 0)
        return;
    processId = child;
    std::optional<std::string> first = readLine(kStartTimeoutMs);
    if (first && first->rfind("port ", 0) == 0)
        serverPort = uint16_t(std::stoi(first->substr(5)));
}

HttpServerFixture::~HttpServerFixture()
{
    if (processId > 0) {
        kill(processId, SIGTERM);
        waitpid(processId, nullptr, 0);
    }
    if (toServer >= 0)
        close(toServer);
    if (fromServer >= 0)
        close(fromServer);
}

std::optional<std::string> HttpServerFixture::ask(const std::string& line)
{
    std::string text = line + "\n";
    for (size_t written = 0; written < text.size();) {
        ssize_t count = write(toServer, text.data() + written, text.size() - written);
        if (count <= 0)
            return std::nullopt;
        written += size_t(count);
    }
    return readLine(kStartTimeoutMs);
}

std::optional<std::string> HttpServerFixture::readLine(int timeoutMs)
{
    while (true) {
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        pollfd ready{fromServer, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t count = read(fromServer, buffer, sizeof buffer);
        if (count <= 0)
            return std::nullopt;
        pending.append(buffer, size_t(count));
    }
}

}
