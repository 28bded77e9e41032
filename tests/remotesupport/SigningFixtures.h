#pragma once

#include "remotesupport/InstallerSignature.h"

#include "SpawnWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

// A test CA with its signers (make-signing-fixtures.sh) in a folder of their own, and
// packages signed by them with the openssl program.
class SigningFixtures {
public:
    SigningFixtures() { made_ = RunAndWait({"sh", CORVANTO_SIGNING_FIXTURES, Dir()}) == 0; }

    bool Made() const { return made_; }
    std::string Dir() const { return dir_.Path().string(); }
    std::string Path(const std::string& name) const { return Dir() + "/" + name; }
    std::string Ca() const { return Path("test-ca.pem"); }

    // The SHA-1 thumbprint of a fixture certificate, 40 lower-case digits, by the openssl program.
    std::string Thumbprint(const std::string& cert) const
    {
        const std::string out = Path(cert + ".sha1");
        EXPECT_EQ(RunAndWait({"sh", "-c", "openssl x509 -in \"$0\" -noout -fingerprint -sha1 > \"$1\"",
                              Path(cert + ".pem"), out}),
                  0);
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        std::string hex;
        for (char c : line.substr(line.find('=') + 1))
            if (c != ':') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return hex;
    }

    // A package of the given content at `path` signed by `signer` (detached, DER, beside it),
    // with the openssl program's default digest or the one named ("sha1", "md5").
    static void Sign(const std::string& package, const std::string& signer, const SigningFixtures& by,
                     const std::string& digest = {})
    {
        std::vector<std::string> command = {"openssl", "cms", "-sign", "-binary", "-in", package, "-signer",
                                            by.Path(signer + ".pem"), "-inkey", by.Path(signer + ".key"), "-outform",
                                            "DER", "-out", SignaturePathFor(package)};
        if (!digest.empty()) command.insert(command.end(), {"-md", digest});
        EXPECT_EQ(RunAndWait(command), 0) << digest;
    }
    std::string Signed(const std::string& name, const std::string& content, const std::string& signer,
                       const std::string& digest = {}) const
    {
        const std::string package = dir_.Write(name, content).string();
        Sign(package, signer, *this, digest);
        return package;
    }
    std::string Write(const std::string& name, const std::string& content) const { return dir_.Write(name, content).string(); }

private:
    TempDir dir_;
    bool made_ = false;
};
