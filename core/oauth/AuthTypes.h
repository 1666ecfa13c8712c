#pragma once

// Plain types shared by the account-service client and the social sign-in flow.

#include <QString>
#include <QStringList>

namespace oauth {

// One social sign-in provider as the account service's configuration lists it.
struct TProvider
{
    QString Id; // "google", ...
    QStringList Flows;
    QString ClientId;

    static TProvider CreateGoogle();
};

} // namespace oauth
