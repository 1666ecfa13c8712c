/*
 * Funnels every presenter call into record(), which stores a Shown entry and, for message boxes
 * and task dialogs, takes the next scripted answer. A test queues results with Answer(), runs the
 * code, then reads shown(); clear() empties both the log and the script. One mutex guards the two,
 * so dialogs may arrive from another thread.
 */
#pragma once

// A presenter for tests: every dialog is recorded, and answers come from a script (a queue of
// results taken in order); without a scripted answer a question answers No, a notice OK and a
// task dialog its cancel result.

#include "framework/Session/KvPresenter.h"

#include <QString>

#include <deque>
#include <mutex>
#include <vector>

namespace framework {

class TKvScriptedPresenter : public IKvPresenter
{
public:
    enum class Kind { MessageBox, TaskDialog, ShowWait, HideWait, ErrorForm, LookupReport };

    // The overrides fill this by position, so reordering fields breaks them; fields a kind does
    // not use stay empty.
    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
        TKvMsgIcon icon = TKvMsgIcon::Information;
        TKvMsgButtons buttons = TKvMsgButtons::Ok;
        platform::dialogs::TTaskDialogSpec task;
        TKvErrorForm error;
        std::vector<std::pair<QString, QString>> variables;
    };

    void Answer(int result)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(result);
    }

    int MessageBox(const QString &caption, const QString &text, TKvMsgIcon icon,
                   TKvMsgButtons buttons, bool) override
    {
        Shown s {Kind::MessageBox, caption, text, icon, buttons, {}, {}, {}};
        return record(std::move(s), buttons == TKvMsgButtons::YesNo ? mrNo : mrOk);
    }
    int TaskDialog(const platform::dialogs::TTaskDialogSpec &spec) override
    {
        Shown s {Kind::TaskDialog, spec.Caption, spec.Text, {}, {}, spec, {}, {}};
        return record(std::move(s), mrCancel);
    }
    void ShowWait(const QString &caption) override
    {
        // Passing false leaves the script untouched, so a wait window between two questions does
        // not shift their answers.
        record({Kind::ShowWait, caption, {}, {}, {}, {}, {}, {}}, 0, false);
    }
    void HideWait() override { record({Kind::HideWait, {}, {}, {}, {}, {}, {}, {}}, 0, false); }
    void ShowErrorForm(const TKvErrorForm &form) override
    {
        record(
            {Kind::ErrorForm, form.MensCaption, form.MensErro, TKvMsgIcon::Error, {}, {}, form, {}},
            0, false);
    }
    void OpenLookupReport(const QString &uid,
                          const std::vector<std::pair<QString, QString>> &variables) override
    {
        // The report's UID is stored in the caption field.
        record({Kind::LookupReport, uid, {}, {}, {}, {}, {}, variables}, 0, false);
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
        m_answers.clear();
    }

private:
    // After Answer(mrYes), a first YesNo box returns mrYes and a second returns mrNo. An OK notice
    // also uses up an answer, and results are not checked against the buttons shown.
    int record(Shown s, int fallback, bool answers = true)
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(std::move(s));
        if (!answers || m_answers.empty())
            return fallback;
        const int result = m_answers.front();
        m_answers.pop_front();
        return result;
    }

    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
    std::deque<int> m_answers;
};

} // namespace framework
