#pragma once

class QLineEdit;

// Shows every character of the box as "*". The application's style sheet would replace a
// mask character set in the widget's own style sheet, so the box gets a style of its own.
void maskWithAsterisks(QLineEdit& box);
