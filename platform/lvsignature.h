#pragma once

#include <QByteArray>
#include <QString>

// Signatures of setup packages: a detached Ed25519 signature over the version
// text (UTF-8), one newline and the package bytes, so that a package signed
// for one version cannot be offered under another. The signature file holds
// the 64 signature bytes in Base64 on one line and lies beside the package at
// signatureAddress(). Keys are PEM files (PKCS#8 private, SubjectPublicKeyInfo
// public). The signer `lvsign` and the updater both go through these functions.
namespace lv {

enum class SignatureCheck {
    Valid,
    NoKey,        // no public key given
    BadKey,       // not a PEM Ed25519 public key
    NoSignature,  // empty signature file
    BadSignature, // not Base64 of exactly 64 bytes
    Mismatch,     // well-formed, but not made by this key over these bytes
};

// The finding in a few words ("valid", "signature does not match", ...), for logs.
const char *signatureCheckText(SignatureCheck check);

// The bytes a signature covers: version, "\n", package.
QByteArray packageSignedBytes(const QString &version, const QByteArray &package);

// The signature file's text for `package` offered as `version`; empty when
// `privateKeyPem` is no Ed25519 private key.
QByteArray signPackage(const QByteArray &privateKeyPem, const QString &version, const QByteArray &package);

SignatureCheck verifyPackage(const QByteArray &publicKeyPem, const QString &version, const QByteArray &package,
                             const QByteArray &signatureFile);

// A fresh key pair as PEM texts; false when OpenSSL cannot make one.
bool generatePackageKeyPair(QByteArray *privateKeyPem, QByteArray *publicKeyPem);

// The address of a package's signature: ".sig" appended to the address's
// path, its query kept ("http://h/setup.run" gives "http://h/setup.run.sig").
QString signatureAddress(const QString &packageAddress);

// The public key of this installation: the PEM file that setup/public_key of
// platform.ini names (a relative name counts from the folder of platform.ini).
// Empty when the setting is empty or the file cannot be read.
QByteArray setupPublicKey();

} // namespace lv
