/*
 * Signs bytes with ECDSA over SHA-256 using a PEM private key held in memory, and returns the
 * signature as Base64. Signing produces DER first; that is either encoded as it stands or taken
 * apart into R and S and rewritten at fixed width. A key file is accepted only after a trial
 * signature by the same routine. Failures come back as an empty array with their text in a
 * per-thread variable, which the next signing call on that thread resets, so it must be read
 * before then.
 */
#include "ecrlib/ecrsignature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace EcrLib::EcrSignature {

namespace {

thread_local QString t_lastError;

// The earliest queued OpenSSL error of this thread, taken off the queue.
QString opensslError()
{
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QString();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof(text));
    return QString::fromLatin1(text);
}

// The caller's opensslError() argument is evaluated before this body runs, so the text is captured
// before the queue is cleared.
QByteArray failWith(const QString &text)
{
    t_lastError = text;
    ERR_clear_error(); // what is left belongs to this failure
    return QByteArray();
}

// A key file that asks for a pass phrase is refused instead of prompting on
// the terminal the program was started from.
int refusePassphrase(char *, int, int, void *) { return -1; }

// These deleters let every early return in signEs256 free what it has made so far.
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct KeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct CtxFree { void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); } };
struct SigFree { void operator()(ECDSA_SIG *p) const { ECDSA_SIG_free(p); } };

} // namespace

QString lastError() { return t_lastError; }

QByteArray signEs256(const QByteArray &privateKeyPem, const QByteArray &data, Format format)
{
    // Both resets keep an older failure on this thread from being reported as the reason for this
    // one.
    t_lastError.clear();
    ERR_clear_error();
    if (privateKeyPem.isEmpty())
        return failWith(QStringLiteral("Empty private key PEM"));

    std::unique_ptr<EVP_PKEY, KeyFree> key;
    {
        // The BIO reads the caller's bytes in place, so it is confined to this block and gone once
        // the key is parsed.
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())));
        if (!bio)
            return failWith(QStringLiteral("BIO_new_mem_buf failed: %1").arg(opensslError()));
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassphrase, nullptr));
    }
    if (!key)
        return failWith(QStringLiteral("PEM_read_bio_PrivateKey failed: %1").arg(opensslError()));

    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx)
        return failWith(QStringLiteral("EVP_MD_CTX_new failed: %1").arg(opensslError()));
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return failWith(QStringLiteral("EVP_DigestSignInit failed: %1").arg(opensslError()));
    if (EVP_DigestSignUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1)
        return failWith(QStringLiteral("EVP_DigestSignUpdate failed: %1").arg(opensslError()));
    size_t length = 0;
    // With a null buffer this only reports an upper bound. DER length varies with the values of R
    // and S: for P-256 it is at most 72 bytes, often 70 or 71.
    if (EVP_DigestSignFinal(ctx.get(), nullptr, &length) != 1)
        return failWith(QStringLiteral("EVP_DigestSignFinal size probe failed: %1").arg(opensslError()));
    QByteArray der(int(length), '\0');
    const int finalOk = EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char *>(der.data()), &length);
    // The context holds its own reference to the key, so both must go before the key memory is
    // released.
    ctx.reset();
    key.reset();
    if (finalOk != 1)
        return failWith(QStringLiteral("EVP_DigestSignFinal failed: %1").arg(opensslError()));
    // Cuts the unused reserve; otherwise its zero bytes would be encoded as part of the signature.
    der.truncate(int(length));

    if (format == Der)
        return der.toBase64();

    // d2i_ECDSA_SIG advances the pointer it is given, hence a separate variable.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &p, long(der.size())));
    if (!sig)
        return failWith(QStringLiteral("d2i_ECDSA_SIG failed: %1").arg(opensslError()));
    // Both numbers stay owned by sig and must not be freed here.
    const BIGNUM *r = ECDSA_SIG_get0_r(sig.get());
    const BIGNUM *s = ECDSA_SIG_get0_s(sig.get());
    if (BN_num_bits(r) > 256 || BN_num_bits(s) > 256)
        return failWith(QStringLiteral("ECDSA R/S exceeds 32 bytes (R=%1, S=%2)")
                            .arg((BN_num_bits(r) + 7) / 8)
                            .arg((BN_num_bits(s) + 7) / 8));
    QByteArray raw(64, '\0');
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    // Padding in front keeps S at offset 32: a 31-byte R is written as one zero byte and then its
    // 31 bytes.
    BN_bn2binpad(r, out, 32);
    BN_bn2binpad(s, out + 32, 32);
    return raw.toBase64();
}

QByteArray readSigningKey(const QString &path, QString *why)
{
    QFile keyFile(path);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        if (why)
            *why = keyFile.errorString();
        return {};
    }
    QByteArray pem = keyFile.readAll();
    // The signature itself is discarded. An empty file also fails here, with the text for an empty
    // PEM.
    if (signEs256(pem, QByteArrayLiteral("{}"), Der).isEmpty()) {
        // The caller gets nothing back to wipe on this path, so the bytes are overwritten here.
        pem.fill('\0');
        if (why)
            *why = lastError();
        return {};
    }
    return pem;
}

} // namespace EcrLib::EcrSignature
