#pragma once

#include <QString>

// Sending a failed message again from its resend link. A message goes out again
// only when it is a sent message to the view's peer, kept by the message
// manager and still waiting for its receipt; it then carries the same id,
// recipient, body, time stamp and pictures as the first time.
class ZKMessageResend
{
public:
    enum Outcome {
        Resent,           // sent again
        AlreadyConfirmed, // the receipt has come meanwhile: nothing is sent
        Refused,          // not a pending message of ours to `peer`: nothing is sent
    };

    static Outcome resend(int msgId, const QString &peer);
};
