#pragma once

// Focus colouring of controls with the host's theme.
//
// Kinds of control and the Qt widgets that stand for them:
//   single-line data edits  QLineEdit (masked too), QAbstractSpinBox (spin and date/time edits)
//   combo boxes             QComboBox (its pop-up list takes the colours too)
//   memo, rich edit         QTextEdit, QPlainTextEdit
//   data-aware grid         QAbstractItemView other than a header (headers get the font)
//   page control            QTabWidget (font only)
//   group box, panel, label QGroupBox, a plain QFrame, QLabel (font; maroon text -> required)
// Any other widget (buttons, check boxes, ...) is left alone. Edits are coloured through the
// palette roles Base/Text, labels and group boxes through WindowText.

#include <QString>

class QColor;
class QObject;
class QWidget;

namespace framework {

// A colour as the theme stores it: 0x00BBGGRR, or a negative system-colour value.
using TColor = int;
inline constexpr TColor clBlack = 0;
inline constexpr TColor clMaroon = 128;
inline constexpr TColor clSilver = 12632256;
inline constexpr TColor clWhite = 16777215;
inline constexpr TColor clBtnFace = -16777201;

QColor TColorToQColor(TColor color);
TColor QColorToTColor(const QColor &color);

// The theme values the host-context form loads; the defaults are those of an empty registry.
struct THostTheme
{
    TColor COLOR_FORE = clBlack;
    TColor COLOR_BACK = clWhite;
    TColor COLOR_FORE_HIGH = clBlack;
    TColor COLOR_BACK_HIGH = clWhite;
    TColor COLOR_REQUIRED = clMaroon;
    QString FontName = QStringLiteral("MS Sans Serif");
};
// The process's theme; the host-context form fills it when it loads the theme.
THostTheme &HostTheme();

void ApplyColor(QObject *Componente, bool Focused);
// Every control the form owns, as unfocused; a frame's controls instead of the frame.
void ApplyColorsInForm(QWidget *Form);

} // namespace framework
