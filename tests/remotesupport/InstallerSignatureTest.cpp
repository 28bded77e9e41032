/*
 * Pins the result codes of the package signature check, and their texts, against packages signed
 * by a test CA. The fixtures are made once for the suite and shared, so each test signs packages
 * under names of its own. Tables pair a package and a trusted thumbprint with the expected code.
 * Codes 0 to 5 and 7 come from the first table, 6 and 8 from those on revocation lists and
 * digests.
 */
#include "remotesupport/InstallerSignature.h"

#include "SigningFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Packages and their signatures made with the openssl program by a test CA, shared by the
// tests of this file.
class InstallerSignatureTest : public testing::Test {
protected:
    // The test framework calls this once, before the first test and without a fixture object, so
    // everything it fills is static. If the fixtures cannot be made, it stops before the
    // thumbprint is read.
    static void SetUpTestSuite()
    {
        fixtures_ = new SigningFixtures;
        ASSERT_TRUE(fixtures_->Made());
        expected_ = fixtures_->Thumbprint("signer");
    }
    static void TearDownTestSuite()
    {
        delete fixtures_;
        fixtures_ = nullptr;
    }

    static std::string Path(const std::string& name) { return fixtures_->Path(name); }
    static std::string Thumbprint(const std::string& cert) { return fixtures_->Thumbprint(cert); }
    static std::string Signed(const std::string& name, const std::string& content, const std::string& signer)
    {
        return fixtures_->Signed(name, content, signer);
    }
    static std::string Ca() { return fixtures_->Ca(); }

    static inline SigningFixtures* fixtures_ = nullptr;
    static inline std::string expected_;
};

TEST_F(InstallerSignatureTest, ResultCodesOfTheCheck)
{
    const std::string valid = Signed("valid.deb", "package bytes", "signer");
    const std::string unsigned_ = fixtures_->Write("unsigned.deb", "package bytes");
    const std::string tampered = Signed("tampered.deb", "package bytes", "signer");
    // Replaces the content after signing, so the signature still belongs to the old bytes. The
    // length stays the same and only the last letter differs.
    fixtures_->Write("tampered.deb", "package bytez");
    const std::string expired = Signed("expired.deb", "package bytes", "expired");
    const std::string stranger = Signed("stranger.deb", "package bytes", "stranger");
    const std::string other = Signed("other.deb", "package bytes", "other");
    const std::string garbage = fixtures_->Write("garbage.deb", "x");
    // The signature lies beside its package under the same name with .p7s added.
    fixtures_->Write("garbage.deb.p7s", "not a signature");

    // The expired and stranger packages are checked against their own signers' thumbprints, so
    // code 7 cannot hide the fault under test. An empty expected thumbprint matches no signer:
    // even a valid package then gets 7.
    struct Case {
        const char* what;
        std::string package;
        std::string thumbprint;
        int result;
    } const cases[] = {
        {"valid", valid, expected_, 0},
        {"upper-case expected thumbprint", valid, [] {
             std::string upper = expected_;
             // toupper is defined only for values of unsigned char and EOF, hence the inner cast.
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(), 0},
        {"unsigned", unsigned_, expected_, 1},
        {"not a signature", garbage, expected_, 1},
        {"missing", Path("absent.deb"), expected_, 2},
        {"one byte changed", tampered, expected_, 3},
        {"expired", expired, Thumbprint("expired"), 4},
        {"unknown CA", stranger, Thumbprint("stranger"), 5},
        {"another signer", other, expected_, 7},
        {"no expected thumbprint configured", valid, "", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(VerifySignature(c.package, Ca(), c.thumbprint), c.result) << c.what;
}

TEST_F(InstallerSignatureTest, RevocationListsOfTheChain)
{
    const std::string valid = Signed("crl-valid.deb", "package bytes", "signer");
    const std::string revoked = Signed("crl-revoked.deb", "package bytes", "revoked");
    const std::string expected = Thumbprint("signer");
    // The revoked signer is the expected one here, so only the list can turn its result from 0
    // into 6.
    const std::string revokedThumbprint = Thumbprint("revoked");
    const std::string notAList = fixtures_->Write("not-a-list.crl", "garbage");
    // Revocation is checked only when a list is configured: the same revoked package gives 0 with
    // none. Once one is configured it must be usable, and a missing, outdated or unreadable list
    // gives 8 even for a valid signer.
    struct Case {
        const char* what;
        std::string package;
        std::string thumbprint;
        std::string lists;
        int result;
    } const cases[] = {
        {"revoked signer", revoked, revokedThumbprint, Path("revoked.crl"), 6},
        {"revoked signer, no lists configured", revoked, revokedThumbprint, "", 0},
        {"revoked signer, list of before the revocation", revoked, revokedThumbprint, Path("clean.crl"), 0},
        {"valid signer beside a revoked one", valid, expected, Path("revoked.crl"), 0},
        {"list long outdated", valid, expected, Path("outdated.crl"), 8},
        {"list missing", valid, expected, Path("absent.crl"), 8},
        {"not a list", valid, expected, notAList, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifySignature(c.package, SignerTrust{Ca(), c.thumbprint, c.lists}), c.result) << c.what;
}

TEST_F(InstallerSignatureTest, DigestsWeakerThanSha256AreRefused)
{
    // Signed by the expected signers of the test CA: only the digest differs.
    const std::string rsa = Thumbprint("rsa-signer");
    // SHA-256 is the lower limit: sha224 is refused like sha1 and md5, with code 8, although
    // signer and CA are right.
    struct Case {
        const char* digest;
        const char* signer;
        std::string thumbprint;
        int result;
    } const cases[] = {
        {"sha256", "signer", expected_, 0},     {"sha384", "signer", expected_, 0},
        {"sha512", "rsa-signer", rsa, 0},       {"sha256", "rsa-signer", rsa, 0},
        {"sha1", "signer", expected_, 8},       {"sha1", "rsa-signer", rsa, 8},
        {"md5", "rsa-signer", rsa, 8},          {"sha224", "signer", expected_, 8},
    };
    for (const Case& c : cases) {
        // Signer and digest together make the name, such as rsa-signer-sha1.deb, so no case
        // overwrites another's package or signature.
        const std::string name = std::string(c.signer) + "-" + c.digest + ".deb";
        const std::string package = fixtures_->Signed(name, "package bytes", c.signer, c.digest);
        EXPECT_EQ(VerifySignature(package, Ca(), c.thumbprint), c.result) << c.signer << " with " << c.digest;
    }
}

TEST_F(InstallerSignatureTest, AnUnreadableTrustStoreTrustsNothing)
{
    const std::string valid = Signed("valid2.deb", "abc", "signer");
    // A CA file that is missing or not named gives the code of an unknown CA, 5, and not the
    // internal error 8.
    EXPECT_EQ(VerifySignature(valid, Path("no-such-ca.pem"), expected_), 5);
    EXPECT_EQ(VerifySignature(valid, "", expected_), 5);
}

TEST_F(InstallerSignatureTest, ReadsTheSignersThumbprint)
{
    const std::string valid = Signed("valid3.deb", "abc", "signer");
    EXPECT_EQ(GetSignerThumbprint(SignaturePathFor(valid)), expected_);
    // 40 characters is the length of a SHA-1 digest in hexadecimal.
    EXPECT_EQ(expected_.size(), 40u);
    // A signature that is not there gives an empty text. As shown above, an empty expected
    // thumbprint is refused, so the two can never pass as a match.
    EXPECT_EQ(GetSignerThumbprint(Path("absent.p7s")), "");
}

TEST(InstallerSignatureText, TextsOfTheCodes)
{
    EXPECT_STREQ(GetSignatureResultText(0), "Signature valid.");
    EXPECT_STREQ(GetSignatureResultText(1), "File is not signed.");
    EXPECT_STREQ(GetSignatureResultText(7), "Signature valid, but signed by an unexpected certificate.");
    EXPECT_STREQ(GetSignatureResultText(8), "Internal error during signature check.");
    // 8 is the last code with a text of its own; numbers on either side of the range share one
    // text.
    EXPECT_STREQ(GetSignatureResultText(9), "Unknown error.");
    EXPECT_STREQ(GetSignatureResultText(-1), "Unknown error.");
}

} // namespace
