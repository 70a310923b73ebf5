#pragma once

#include <QString>
#include <stdexcept>

// An error whose text is meant for the user: message boxes show message() as it stands.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    const QString& message() const noexcept { return text; }

private:
    QString text;
};
