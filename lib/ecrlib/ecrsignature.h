#pragma once

#include <QByteArray>
#include <QString>

namespace EcrLib::EcrSignature {

// How a signature is written before Base64: DER as OpenSSL makes it, or the
// fixed 64 bytes R then S (each 32 bytes big-endian, zero-padded in front).
// Any value other than Der gives the raw form.
enum Format { Raw = 0, Der = 1 };

// Base64 ES256 signature (ECDSA P-256, SHA-256) of `data` with the private key
// in `privateKeyPem` (PKCS#8 or SEC1). Empty on any failure, the reason then
// in lastError(). An encrypted key fails at once: nothing ever prompts for a
// pass phrase. Safe from any thread; each call makes and frees its own
// OpenSSL objects.
QByteArray signEs256(const QByteArray &privateKeyPem, const QByteArray &data, Format format);

// The calling thread's last failure text; empty after a success or before any call.
QString lastError();

// The PEM of the private key file at `path`, checked by signing with it: a key
// that cannot sign (encrypted, no private key) would fail every registration
// later, so it counts as unreadable. Empty, with why, when the file cannot be
// read or the key cannot sign; the caller wipes the bytes once used.
QByteArray readSigningKey(const QString &path, QString *why);

} // namespace EcrLib::EcrSignature
