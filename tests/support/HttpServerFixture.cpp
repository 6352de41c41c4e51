/*
 * Runs a Python HTTP server script as a child process, and makes the certificates for its TLS
 * tests with the openssl tool. The fixture starts the script, blocks until it has read the port,
 * and from then on trades one control line for one answer. Certificate making is a chain of
 * openssl runs in one folder, where later runs read files that earlier ones wrote, so their order
 * matters and the first failure ends the chain.
 */
#include "support/HttpServerFixture.h"

#include <filesystem>
#include <fstream>

#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

namespace ax::test {

namespace {

// One limit serves both the wait for the port at start and the wait for an answer in ask.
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
    // The -nodes option leaves the key without a passphrase, so the later signing runs have
    // nothing to prompt for.
    return openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-keyout", name + "-ca.key", "-out", name + "-ca.pem", "-days", "2", "-subj",
                               "/CN=kelvor test " + name});
}

bool makeServer(const std::string& folder, const std::string& authority, const std::string& name)
{
    // Makes a key and a signing request first, then has the authority sign the request. The
    // signing run reads server.ext, which make must have written before.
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
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before openssl opens it.
    std::ofstream(folder + "/" + name + "-ca.cnf")
        << "[ca]\ndefault_ca = dated\n[dated]\ndatabase = " << name << "-index.txt\nnew_certs_dir = .\nserial = " << name
        << "-serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n[any]\ncommonName = supplied\n";
    // "openssl ca" wants its database file to exist; an empty one means no certificates issued
    // yet.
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
    // Both authorities come before the servers they sign, and "trusted" also signs the two dated
    // certificates.
    bool made = makeAuthority(folder, "trusted") && makeAuthority(folder, "unknown") &&
        makeServer(folder, "trusted", "server") && makeServer(folder, "unknown", "rogue") &&
        makeDatedServer(folder, "expired", "20200101000000Z", "20200201000000Z") &&
        makeDatedServer(folder, "future", "20400101000000Z", "20400201000000Z");
    // With an error code the copy reports failure instead of throwing. It also fails when ca.pem
    // is already there, so make needs a folder without one.
    std::error_code error;
    std::filesystem::copy_file(folder + "/trusted-ca.pem", folder + "/ca.pem", error);
    return made && !error;
}

HttpServerFixture::HttpServerFixture(const std::vector<std::string>& tlsFiles)
    : child(scriptPath(), tlsFiles), serverPort(child.readPort(kStartTimeoutMs))
{
}

std::optional<std::string> HttpServerFixture::ask(const std::string& line)
{
    // A failed write returns at once rather than waiting out the timeout for an answer.
    if (!child.writeLine(line))
        return std::nullopt;
    return child.readLine(kStartTimeoutMs);
}

}
