#pragma once

// The platform's frame: a widget that owns the controls placed on it, so form-wide passes
// (focus colouring) treat its controls as the frame's, not the form's.

#include <QWidget>

namespace framework {

class TFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame(QWidget *parent = nullptr) : QWidget(parent) { }
};

} // namespace framework
