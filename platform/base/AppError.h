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

// Ends an operation without any message: the user already chose to give it up.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operação cancelada"; }
};
