// Signs setup packages for the updater and checks such signatures.
//
//   lvsign keygen PRIVATE.pem PUBLIC.pem
//   lvsign sign PRIVATE.pem VERSION PACKAGE [SIGNATURE]    (default PACKAGE.sig)
//   lvsign verify PUBLIC.pem VERSION PACKAGE [SIGNATURE]
//
// Exit status 0 on success, 1 on failure, 2 for wrong usage.

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include "lvsignature.h"

namespace {

int usage()
{
    std::fputs("usage: lvsign keygen PRIVATE.pem PUBLIC.pem\n"
               "       lvsign sign PRIVATE.pem VERSION PACKAGE [SIGNATURE]\n"
               "       lvsign verify PUBLIC.pem VERSION PACKAGE [SIGNATURE]\n",
               stderr);
    return 2;
}

// Hands back the exit status, so main can report and leave in one statement.
int fail(const QString &text)
{
    std::fprintf(stderr, "lvsign: %s\n", qPrintable(text));
    return 1;
}

// An empty file is a success with empty data; the error check after reading tells it from a read
// that broke off.
bool readFile(const QString &path, QByteArray *data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *data = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// QSaveFile writes to a temporary file and renames it in commit(), so an earlier file at `path`
// survives a failed write.
bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Set before the data goes in, so a private key does not lie there under wider permissions
    // while it is being written.
    out.setPermissions(permissions);
    return out.write(data) == data.size() && out.commit() && QFile::setPermissions(path, permissions);
}

} // namespace

// A command is taken only with its exact number of arguments; anything else falls through to the
// usage text and status 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.first();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // The count includes the command word itself: 3 means "keygen" and two paths.
    if (command == QLatin1String("keygen") && args.size() == 3) {
        QByteArray priv, pub;
        if (!lv::generatePackageKeyPair(&priv, &pub))
            return fail(QStringLiteral("cannot make a key pair"));
        // The private key goes first: if it cannot be written, no public key is left behind
        // without its partner.
        if (!writeFile(args[1], priv, ownerOnly))
            return fail(QStringLiteral("cannot write %1").arg(args[1]));
        if (!writeFile(args[2], pub, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            return fail(QStringLiteral("cannot write %1").arg(args[2]));
        return 0;
    }

    if ((command == QLatin1String("sign") || command == QLatin1String("verify"))
        && (args.size() == 4 || args.size() == 5)) {
        const QString version = args[2];
        // For the package "setup.run" the default is "setup.run.sig".
        const QString signaturePath = args.size() == 5 ? args[4] : args[3] + QStringLiteral(".sig");
        QByteArray key, package;
        if (!readFile(args[1], &key))
            return fail(QStringLiteral("cannot read %1").arg(args[1]));
        if (!readFile(args[3], &package))
            return fail(QStringLiteral("cannot read %1").arg(args[3]));
        if (command == QLatin1String("sign")) {
            const QByteArray signature = lv::signPackage(key, version, package);
            // signPackage reports every failure as an empty result, so this one test covers them.
            if (signature.isEmpty())
                return fail(QStringLiteral("%1 is not an Ed25519 private key").arg(args[1]));
            if (!writeFile(signaturePath, signature,
                           ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther))
                return fail(QStringLiteral("cannot write %1").arg(signaturePath));
            return 0;
        }
        QByteArray signature;
        // The result is not needed: an unopened file leaves `signature` empty, which verifyPackage
        // reports as NoSignature once the key has passed.
        readFile(signaturePath, &signature);
        const lv::SignatureCheck check = lv::verifyPackage(key, version, package, signature);
        std::printf("%s\n", lv::signatureCheckText(check));
        // The finding goes to standard output whatever it is, while scripts can rely on the
        // status: 0 for Valid, 1 for the rest.
        return check == lv::SignatureCheck::Valid ? 0 : 1;
    }
    return usage();
}
