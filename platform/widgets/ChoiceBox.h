#pragma once

#include <QComboBox>

// A choice list that a screen reader knows by its name (its accessible name, or the text of the
// label whose buddy it is), with the current item as its value. Qt's combo box on Linux gives
// the current item as its name, so a list of effects would be heard as "ESMAECENDO" instead of
// "Efeito".
class ChoiceBox : public QComboBox {
    Q_OBJECT

public:
    explicit ChoiceBox(QWidget* parent = nullptr);
};
