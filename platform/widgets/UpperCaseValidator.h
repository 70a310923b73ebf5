#pragma once

#include <QValidator>

// Every letter typed, pasted or set becomes upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
