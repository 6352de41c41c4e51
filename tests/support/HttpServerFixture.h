#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/ScriptChild.h"

namespace ax::test {

// Runs tests/support/http_server_fixture.py (a loopback HTTP/1.1 server, over TLS when given a certificate
// and key) as a child process; its standard input and output carry one control line each way.
class HttpServerFixture {
public:
    explicit HttpServerFixture(const std::vector<std::string>& tlsFiles = {});
    bool started() const { return serverPort != 0; }
    uint16_t port() const { return serverPort; }

    // Sends a control line and waits for its one-line answer.
    std::optional<std::string> ask(const std::string& line);

private:
    ScriptChild child;
    uint16_t serverPort = 0;
};

// A test certificate authority and server certificates made with the openssl tool in a folder.
struct TestCertificates {
    // Writes "ca.pem" (the trusted authority), "server.pem"/"server.key" (for DNS name localhost, signed by
    // it), "rogue.pem"/"rogue.key" (for localhost, signed by an authority nobody trusts), and "expired.pem"/
    // "expired.key" and "future.pem"/"future.key" (for localhost from the trusted authority, valid only in 2020
    // and only in 2040); false on failure.
    static bool make(const std::string& folder);
};

}
