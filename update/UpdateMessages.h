#pragma once

#include <QString>

// The plain message boxes of the update component; each program shows them in its own way.
class UpdateMessages {
public:
    virtual ~UpdateMessages() = default;
    virtual void report(const QString& text) = 0;
};
