#pragma once

// The check of a downloaded update package before it is installed: the package carries a
// detached CMS signature beside it (its name plus ".p7s", DER or PEM), made by a
// certificate that chains to the configured trusted certificate and whose SHA-1 thumbprint
// is the expected one. A signature made with a digest weaker than SHA-256 (MD5, SHA-1,
// SHA-224) is refused with SignatureInternalError. No state; safe on any thread.

#include <string>

enum SignatureResult : int {
    SignatureValid = 0,
    SignatureMissing = 1,        // no signature beside the package
    SignatureFileMissing = 2,    // the package does not exist
    SignatureBadDigest = 3,      // the content does not match what was signed
    SignatureExpired = 4,        // the signer's certificate is outside its dates
    SignatureUntrustedRoot = 5,  // the chain does not end in the trusted certificate
    SignatureRevoked = 6,        // revoked, or refused by the trust settings
    SignatureOtherSigner = 7,    // valid, but another certificate signed it
    SignatureInternalError = 8,  // anything else
};

// What a signature is checked against: the trusted certificates (a PEM file), the expected
// signer's SHA-1 thumbprint (40 hexadecimal digits, letter case ignored; empty accepts no
// signer, result 7 at best: it is a setting of the installation, none is built in) and the
// revocation lists of the chain (a PEM file of CRLs). With revocation lists every
// certificate of the chain below the trusted one must be covered by a current list of its
// issuer: a revoked one gives 6, a missing or outdated list 8. Without them revocation is
// not checked.
struct SignerTrust {
    std::string certificates;
    std::string thumbprint;
    std::string revocationLists;
};

// The signature file that belongs to a package.
std::string SignaturePathFor(const std::string& packagePath);

// Checks `packagePath` with the signature beside it.
int VerifySignature(const std::string& packagePath, const SignerTrust& trust);

// The same without revocation lists.
int VerifySignature(const std::string& packagePath, const std::string& trustedCertificates,
                    const std::string& expectedThumbprint);

// The same over a signature file at a path of the caller's choice.
int VerifySignature(const std::string& packagePath, const std::string& signaturePath, const SignerTrust& trust);

// The SHA-1 thumbprint of the first signer of a signature file, 40 lower-case hexadecimal
// digits; empty when it cannot be read.
std::string GetSignerThumbprint(const std::string& signaturePath);

// The operator's text of a result (untranslated); "Unknown error." outside 0 to 8.
const char* GetSignatureResultText(int result);
