// Writes the last-login record of the user whose folders the environment
// names, through the client's own code, as an earlier session of the client
// would have left it. Usage: lvloginrecord ACCOUNT PASSWORD REMEMBER AUTO
#include <QCoreApplication>
#include <QStringList>

#include "zkmessagemanager.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    ZKMessageManager::mmInstance()->saveLoginInfo(args[1], args[2], args[3].toInt(), args[4].toInt());
    QString user, password;
    int remember = -1, autoLogin = -1;
    return ZKMessageManager::mmInstance()->loadLoginInfo(user, password, remember, autoLogin) && user == args[1]
                   && password == args[2]
               ? 0
               : 1;
}
