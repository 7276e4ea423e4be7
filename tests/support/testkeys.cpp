/*
 * Makes EC keys and certificates with OpenSSL and hands them out as PEM text or as Qt's TLS types.
 * makeTestTls builds a self-signed authority first and then a server certificate signed with its
 * key; both come from makeCert, which treats a missing issuer as self-signed. OpenSSL objects live
 * in owning pointers inside these functions, and whatever leaves is first turned into PEM in a
 * memory BIO, so callers have nothing to free.
 */
#include "testkeys.h"

#include <QFile>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace Tillora::Test {

namespace {

// These deleters let unique_ptr release OpenSSL objects on every way out of a function.
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct KeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct X509Free { void operator()(X509 *p) const { X509_free(p); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied before the caller
    // frees the BIO.
    return QByteArray(data, int(length));
}

Key newKey() { return Key(EVP_EC_gen("P-256")); }

QByteArray keyPem(EVP_PKEY *key, KeyForm form)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (form == KeyForm::Sec1) {
        // The PKCS#8 writer used below can't produce this form. For an EC key the "type-specific"
        // structure is the SEC1 one, with its own PEM header.
        OSSL_ENCODER_CTX *ctx =
            OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "PEM", "type-specific", nullptr);
        OSSL_ENCODER_to_bio(ctx, bio.get());
        OSSL_ENCODER_CTX_free(ctx);
    } else if (form == KeyForm::EncryptedPkcs8) {
        static char pass[] = "secret";
        // The 6 is the length of the pass phrase without its terminating zero and has to change
        // along with it.
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), pass, 6, nullptr, nullptr);
    } else {
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    }
    return bioText(bio.get());
}

// Builds one extension from OpenSSL's text syntax. The context names issuer and subject because
// some values are computed from them: "hash" digests the subject's public key, "keyid:always"
// takes the issuer's key identifier.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // Position -1 appends. The certificate keeps a copy, so the extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, bool ca, long serial,
              const TestTlsOptions &options = {})
{
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Offsets are in seconds from now. Normally the certificate is valid from an hour ago until 30
    // days ahead; an expired one ran from 30 days ago until an hour ago, so its start still lies
    // before its end.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), options.expired ? -30L * 24 * 3600 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), options.expired ? -3600 : 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Tillora tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer and, below, is signed with its own
    // key.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // The public key has to be set before this, as the identifier is a digest of it. The authority
    // needs one too: the server certificate's authority key identifier refers to it.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (ca) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, options.subjectAltName);
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

QByteArray certPem(X509 *cert)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return bioText(bio.get());
}

} // namespace

QByteArray makeP256Key(KeyForm form)
{
    const Key key = newKey();
    return keyPem(key.get(), form);
}

QByteArray publicKeyOf(const QByteArray &privateKeyPem)
{
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
    // Without a callback or pass phrase OpenSSL asks for one at the terminal when the key is
    // encrypted, so pass unencrypted keys only. Text that holds no private key gives an empty
    // result.
    const Key key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    if (!key)
        return QByteArray();
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(out.get(), key.get());
    return bioText(out.get());
}

TestTls makeTestTls(const TestTlsOptions &options)
{
    // Counts on across calls so that certificates differ in serial number: the first call uses 1
    // and 2, the next 3 and 4.
    static long serial = 1;
    const Key caKey = newKey();
    // The options aren't passed on here, so the authority stays valid even when an expired server
    // certificate is asked for.
    const Cert caCert = makeCert(caKey.get(), "Tillora test CA", nullptr, nullptr, true, serial++);
    const Key serverKey = newKey();
    const Cert serverCert =
        makeCert(serverKey.get(), options.commonName, caCert.get(), caKey.get(), false, serial++, options);

    TestTls tls;
    tls.ca = QSslCertificate(certPem(caCert.get()), QSsl::Pem);
    tls.server = QSslConfiguration::defaultConfiguration();
    tls.server.setLocalCertificate(QSslCertificate(certPem(serverCert.get()), QSsl::Pem));
    tls.server.setPrivateKey(QSslKey(keyPem(serverKey.get(), KeyForm::Pkcs8), QSsl::Ec, QSsl::Pem));
    // The server doesn't ask clients for a certificate.
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace Tillora::Test
