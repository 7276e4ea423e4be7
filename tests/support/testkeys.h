#pragma once

// Key material made at run time for the tests (nothing of it is committed):
// P-256 private keys in the PEM forms a key file may have, and a throwaway
// certificate authority with a server certificate for localhost and
// 127.0.0.1.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace Tillora::Test {

enum class KeyForm {
    Pkcs8, // "BEGIN PRIVATE KEY"
    Sec1, // "BEGIN EC PRIVATE KEY"
    EncryptedPkcs8, // "BEGIN ENCRYPTED PRIVATE KEY", pass phrase "secret"
};

// A new P-256 private key.
QByteArray makeP256Key(KeyForm form = KeyForm::Pkcs8);
// The public key (SubjectPublicKeyInfo PEM) of an unencrypted private key PEM.
QByteArray publicKeyOf(const QByteArray &privateKeyPem);

struct TestTls
{
    QSslCertificate ca; // trust this one to accept the server
    QSslConfiguration server; // certificate (localhost, 127.0.0.1) and key, signed by `ca`
};
struct TestTlsOptions
{
    // The names the server certificate is for (Qt also matches the common name).
    const char *commonName = "localhost";
    const char *subjectAltName = "DNS:localhost,IP:127.0.0.1";
    bool expired = false; // the server certificate's validity ended an hour ago
};
TestTls makeTestTls(const TestTlsOptions &options = {});

// Writes bytes to a file (created or replaced); false when it cannot.
bool writeBytes(const QString &path, const QByteArray &bytes);

} // namespace Tillora::Test
