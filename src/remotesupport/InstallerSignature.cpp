/*
 * Checks a detached CMS signature over a file with OpenSSL and answers with one result code.
 * VerifySignature stops at the first failure: both files must exist, the signature must parse, the
 * content must match, the digests must be strong, the signer's chain must end in a configured
 * certificate, and the thumbprint must be the expected one. The certificate store is built anew
 * for each call. OpenSSL objects are held by unique_ptr with the free function that fits their
 * ownership, and its per-thread error queue is cleared where a step may leave entries behind.
 */
#include "InstallerSignature.h"

// pem.h first: cms.h declares its PEM reader only after it.
#include <openssl/pem.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <filesystem>
#include <memory>

namespace {

// The free function is a template argument, so the deleter has no state and the pointer types
// below can be built from a raw pointer alone.
template <typename T, void (*Free)(T*)>
struct OsslDeleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, OsslDeleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OsslDeleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, OsslDeleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OsslDeleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

// A stack that owns its certificates, and one that only lists certificates owned elsewhere.
void FreeCertStack(STACK_OF(X509) * certs) { sk_X509_pop_free(certs, X509_free); }
// CMS_get0_signers returns a new stack whose certificates still belong to the CMS object. Freeing
// them with the stack would release them twice.
void FreeCertList(STACK_OF(X509) * certs) { sk_X509_free(certs); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter<STACK_OF(X509), FreeCertStack>>;
using CertListPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter<STACK_OF(X509), FreeCertList>>;

bool IsRegularFile(const std::string& path)
{
    // With the error code, a lookup that fails, as in a folder without access, counts as false
    // instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// DER first, PEM otherwise.
CmsPtr ReadSignature(const std::string& path)
{
    BioPtr in(BIO_new_file(path.c_str(), "rb"));
    if (!in) return nullptr;
    CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
    if (cms) return cms;
    // A PEM file fails the DER attempt as a matter of course, so its errors are dropped. That
    // attempt has also consumed input, hence the second opening.
    ERR_clear_error();
    in.reset(BIO_new_file(path.c_str(), "rb"));
    if (!in) return nullptr;
    cms.reset(PEM_read_bio_CMS(in.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return cms;
}

// The certificate of the first signer among those the signature carries.
X509* FirstSigner(CMS_ContentInfo* cms, CertListPtr& holder)
{
    // Ties each signer entry to its certificate among those embedded. CMS_get0_signers lists only
    // signers whose certificate is set, so without this call GetSignerThumbprint, which does not
    // run CMS_verify first, would find none.
    CMS_set1_signers_certs(cms, nullptr, 0);
    holder.reset(CMS_get0_signers(cms));
    if (!holder || sk_X509_num(holder.get()) < 1) return nullptr;
    // Borrowed from cms: the pointer is good while cms lives, and the caller must not free it.
    return sk_X509_value(holder.get(), 0);
}

std::string Thumbprint(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(cert, EVP_sha1(), digest, &length) || length != 20) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // High half first, so the byte 0xA7 becomes "a7" and 20 bytes become 40 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool SameThumbprint(const std::string& a, const std::string& b)
{
    // An empty setting fails here against the 40 computed digits. Equal sizes also let the loop
    // index both strings.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The digests a signature may be made with: none weaker than SHA-256 (MD5 and SHA-1
// collide, SHA-224 falls short).
bool IsStrongDigest(int nid)
{
    switch (nid) {
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
    case NID_sha512_256:
    case NID_sha3_256:
    case NID_sha3_384:
    case NID_sha3_512: return true;
    default: return false;
    }
}

// Whether every signer signed with a strong digest, its signature algorithm too where
// that names a digest of its own (ecdsa-with-SHA1, sha1WithRSAEncryption).
bool SignedWithStrongDigests(CMS_ContentInfo* cms)
{
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (!signers || sk_CMS_SignerInfo_num(signers) < 1) return false;
    for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
        X509_ALGOR* digest = nullptr;
        X509_ALGOR* signature = nullptr;
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, nullptr, &digest, &signature);
        if (!digest) return false;
        const ASN1_OBJECT* object = nullptr;
        X509_ALGOR_get0(&object, nullptr, nullptr, digest);
        if (!IsStrongDigest(OBJ_obj2nid(object))) return false;
        if (!signature) continue;
        X509_ALGOR_get0(&object, nullptr, nullptr, signature);
        int signatureDigest = NID_undef;
        int key = NID_undef;
        // A combined algorithm is split into digest and key type: ecdsa-with-SHA1 yields SHA-1 and
        // is refused even when the digest field says SHA-256. One that names no digest, such as
        // rsaEncryption, leaves the decision to the check above.
        if (OBJ_find_sigid_algs(OBJ_obj2nid(object), &signatureDigest, &key) && signatureDigest != NID_undef &&
            !IsStrongDigest(signatureDigest))
            return false;
    }
    return true;
}

// Adds the CRLs of a PEM file to the store; the number added.
int LoadRevocationLists(X509_STORE* store, const std::string& path)
{
    BioPtr in(BIO_new_file(path.c_str(), "r"));
    if (!in) return 0;
    int added = 0;
    while (X509_CRL* crl = PEM_read_bio_X509_CRL(in.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_crl(store, crl) == 1) ++added;
        // The store takes a reference of its own, so this one is released whether or not the list
        // was added.
        X509_CRL_free(crl);
    }
    // The PEM reader reports the end of the file as an error too, so the loop leaves an entry in
    // the queue even when all went well.
    ERR_clear_error();
    return added;
}

int MapChainError(int error)
{
    switch (error) {
    case X509_V_OK: return SignatureValid;
    // OpenSSL reports these for any certificate of the chain, an issuer's as well as the signer's.
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return SignatureExpired;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return SignatureUntrustedRoot;
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_CERT_REJECTED: return SignatureRevoked;
    // A missing or outdated revocation list ends here, as does a certificate whose own signature
    // is wrong.
    default: return SignatureInternalError;
    }
}

} // namespace

std::string SignaturePathFor(const std::string& packagePath) { return packagePath + ".p7s"; }

int VerifySignature(const std::string& packagePath, const SignerTrust& trust)
{
    return VerifySignature(packagePath, SignaturePathFor(packagePath), trust);
}

int VerifySignature(const std::string& packagePath, const std::string& trustedCertificates,
                    const std::string& expectedThumbprint)
{
    return VerifySignature(packagePath, SignerTrust{trustedCertificates, expectedThumbprint, {}});
}

int VerifySignature(const std::string& packagePath, const std::string& signaturePath, const SignerTrust& trust)
{
    // The package comes first, so when both files are absent the answer is SignatureFileMissing.
    if (!IsRegularFile(packagePath)) return SignatureFileMissing;
    if (!IsRegularFile(signaturePath)) return SignatureMissing;
    CmsPtr cms = ReadSignature(signaturePath);
    if (!cms) return SignatureMissing;
    // A CMS object of another type, or one that embeds its content, counts as no signature.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || !CMS_is_detached(cms.get())) return SignatureMissing;

    // The content against its signature first, the signer's chain apart, so that each
    // failure keeps its own code.
    BioPtr content(BIO_new_file(packagePath.c_str(), "rb"));
    if (!content) return SignatureInternalError;
    // CMS_BINARY treats the content as plain bytes. CMS_NO_SIGNER_CERT_VERIFY leaves the
    // certificate's chain unchecked, so no store is passed, and success shows only that the
    // embedded certificate's key signed these bytes.
    const int digestOk = CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                                    CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    ERR_clear_error();
    if (digestOk != 1) return SignatureBadDigest;
    // A digest that can be forged proves nothing about the content.
    if (!SignedWithStrongDigests(cms.get())) return SignatureInternalError;

    CertListPtr signers(nullptr);
    X509* signer = FirstSigner(cms.get(), signers);
    if (!signer) return SignatureInternalError;

    StorePtr store(X509_STORE_new());
    // An unset certificate file trusts nobody and gives the same code as one that cannot be
    // loaded.
    if (!store || trust.certificates.empty() || X509_STORE_load_file(store.get(), trust.certificates.c_str()) != 1) {
        ERR_clear_error();
        return SignatureUntrustedRoot;
    }
    if (!trust.revocationLists.empty()) {
        // Configured but unreadable: revocation cannot be checked, so nothing is trusted.
        if (LoadRevocationLists(store.get(), trust.revocationLists) < 1) {
            ERR_clear_error();
            return SignatureInternalError;
        }
        // CRL_CHECK alone covers the signer's certificate, and CRL_CHECK_ALL extends it to the
        // issuers. The flags are set only with lists loaded, since without any list the chain
        // would fail for want of one.
        X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    // The embedded certificates can supply intermediates between signer and root, but they cannot
    // anchor the chain. Only the store does that.
    CertStackPtr chain(CMS_get1_certs(cms.get()));
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, chain.get()) != 1) {
        ERR_clear_error();
        return SignatureInternalError;
    }
    const int chainOk = X509_verify_cert(ctx.get());
    const int chainError = X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    if (chainOk != 1) {
        const int mapped = MapChainError(chainError);
        // A failed verification must not read as success, even if the context still holds
        // X509_V_OK.
        return mapped == SignatureValid ? SignatureInternalError : mapped;
    }

    const std::string thumbprint = Thumbprint(signer);
    if (thumbprint.empty()) return SignatureInternalError;
    // The chain has passed by now, so a certificate renewed by the same authority arrives here
    // with a new thumbprint and gives SignatureOtherSigner until the setting follows.
    return SameThumbprint(thumbprint, trust.thumbprint) ? SignatureValid : SignatureOtherSigner;
}

// Neither content nor chain is checked here: the result tells which certificate the file names,
// not that it signed a package.
std::string GetSignerThumbprint(const std::string& signaturePath)
{
    CmsPtr cms = ReadSignature(signaturePath);
    if (!cms) return {};
    CertListPtr signers(nullptr);
    X509* signer = FirstSigner(cms.get(), signers);
    const std::string text = signer ? Thumbprint(signer) : std::string();
    ERR_clear_error();
    return text;
}

// Takes an int, so a value outside the enum reaches the default. The texts are literals and are
// not to be freed.
const char* GetSignatureResultText(int result)
{
    switch (result) {
    case SignatureValid: return "Signature valid.";
    case SignatureMissing: return "File is not signed.";
    case SignatureFileMissing: return "File not found.";
    case SignatureBadDigest: return "Signature invalid - file may have been modified.";
    case SignatureExpired: return "Signing certificate has expired.";
    case SignatureUntrustedRoot: return "Certificate authority is not trusted.";
    case SignatureRevoked: return "Certificate has been revoked.";
    case SignatureOtherSigner: return "Signature valid, but signed by an unexpected certificate.";
    case SignatureInternalError: return "Internal error during signature check.";
    default: return "Unknown error.";
    }
}
