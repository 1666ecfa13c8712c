/*
 * Reads and writes a control's integer tag as a dynamic property; reading accepts a null control,
 * writing needs a real one.
 */
#include "framework/Gui/UTagUtils.h"

#include <QObject>
#include <QVariant>

namespace framework {

int ControlTag(const QObject *control)
{
    if (!control)
        return 0;
    bool ok = false;
    const int tag = control->property(kTagProperty).toInt(&ok);
    return ok ? tag : 0;
}

void SetControlTag(QObject *control, int tag)
{
    control->setProperty(kTagProperty, tag);
}

} // namespace framework
