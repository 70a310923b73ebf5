#pragma once

class QApplication;

// Applies the theme "Auric", the style sheet that each program compiles into its resources
// as ":/auric.qss" (platform/widgets/resources/auric.qss). Without it the program goes on with
// the default look, after saying so.
void applyTheme(QApplication& app);
