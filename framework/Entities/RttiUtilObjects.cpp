/*
 * Copies published properties between persistent objects by name, so source and target may be of
 * different classes. Both public methods run copyFrom: one overwrites, the other fills only what
 * is empty. copyFrom gathers the source's settable properties, sorts them, looks each one up in
 * the target and converts the value to the target property's kind.
 */
#include "framework/Entities/RttiUtilObjects.h"

#include "framework/Session/KvExceptions.h"
#include "platform/rtti/ClassBuilder.h"

#include <algorithm>

namespace framework {

using namespace platform::rtti;
using platform::rtl::Variant;

// The descriptor is built once, on the first call; its factory ignores the collection it is given.
const ClassInfo &TRttiUtilObjects::StaticClass()
{
    static const ClassInfo info(QStringLiteral("TRttiUtilObjects"), &TPersistent::StaticClass(), {},
                                [](TCollection *) -> std::unique_ptr<TPersistent> {
                                    return std::make_unique<TRttiUtilObjects>();
                                });
    return info;
}

void TRttiUtilObjects::AssignFromSource(const TPersistent &source)
{
    copyFrom(source, false);
}

void TRttiUtilObjects::AssignEx(const TPersistent &source)
{
    copyFrom(source, true);
}

namespace {

// Decides for AssignEx whether a target property may be filled. An ordinal of 0 counts as empty,
// so a 0 set on purpose is overwritten too. Kinds not tested here count as filled.
bool isEmptyValue(const PropInfo &p, const TPersistent &o)
{
    if (p.kind == PropKind::String)
        return p.getStr(o).isEmpty();
    if (p.kind == PropKind::Variant) {
        const Variant v = p.getVar(o);
        return v.isUnassigned() || (v.isString() && v.stringValue().isEmpty())
            || (v.isNumeric() && v.toDouble() == 0);
    }
    if (p.isFloating())
        return p.getFloat(o) == 0;
    if (p.isOrdinal())
        return p.getOrd(o) == 0;
    return false;
}

}  // namespace

void TRttiUtilObjects::copyFrom(const TPersistent &source, bool onlyEmpty)
{
    std::vector<const PropInfo *> props;
    for (const PropInfo *p : source.classInfo().properties())
        if (p->hasSetter())
            props.push_back(p);
    // Sorting fixes the order in which the setters run, whatever the order of declaration.
    std::stable_sort(props.begin(), props.end(), [](const PropInfo *a, const PropInfo *b) {
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    for (const PropInfo *sp : props) {
        const PropInfo *tp = classInfo().findProperty(sp->name);
        // This test comes before both skips below, so a missing or read-only target property
        // raises even under AssignEx and even for an object reference.
        if (!tp || !tp->hasSetter())
            throw Exception(QStringLiteral("Property %1 does not exist").arg(sp->name));
        // Reads the target's present value, which a setter run earlier in this loop may have
        // changed.
        if (onlyEmpty && !isEmptyValue(*tp, *this))
            continue;
        if (sp->isObject() || tp->isObject())
            continue;  // references are owned by their holder and stay with it
        // Matching by member name lets the two enumerations number their members differently: a
        // member that is 2 in the source and 0 in the target is stored as 0.
        if ((sp->kind == PropKind::Enumeration || sp->kind == PropKind::Boolean)
            && tp->enumInfo && sp->enumInfo) {
            const QString name = sp->enumInfo->nameOf(sp->getOrd(source));
            const int ord = tp->enumInfo->ordinalOf(name);
            if (ord < 0)
                throw EPropertyError(QStringLiteral("Invalid property element: %1").arg(name));
            tp->setOrd(*this, ord);
        } else if (tp->kind == PropKind::String) {
            tp->setStr(*this, sp->kind == PropKind::String ? sp->getStr(source)
                              : sp->isFloating()       ? QString::number(sp->getFloat(source))
                              : sp->isOrdinal()        ? QString::number(sp->getOrd(source))
                                                       : sp->getVar(source).toString());
        } else if (tp->isFloating()) {
            tp->setFloat(*this, sp->isFloating() ? sp->getFloat(source)
                                : sp->isOrdinal() ? double(sp->getOrd(source))
                                                  : Variant(sp->getStr ? Variant(sp->getStr(source))
                                                                       : sp->getVar(source))
                                                        .toDouble());
        } else if (tp->isOrdinal()) {
            // A floating source loses its fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
            std::int64_t v = sp->isOrdinal()    ? sp->getOrd(source)
                             : sp->isFloating() ? std::int64_t(sp->getFloat(source))
                             : sp->getStr       ? Variant(sp->getStr(source)).toInt64()
                                                : sp->getVar(source).toInt64();
            // The check gets the full 64-bit value before the setter does.
            tp->checkOrdinal(v);
            tp->setOrd(*this, v);
        } else if (tp->kind == PropKind::Variant) {
            tp->setVar(*this, sp->kind == PropKind::Variant ? sp->getVar(source)
                              : sp->kind == PropKind::String ? Variant(sp->getStr(source))
                              : sp->isFloating()             ? Variant(sp->getFloat(source))
                                                             : Variant(sp->getOrd(source)));
        }
    }
}

}  // namespace framework
