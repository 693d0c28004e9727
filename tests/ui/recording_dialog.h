// A dialog for framework tests: every notification of the IDs below reaches one handler that
// logs it and runs a hook. IDOK and IDCANCEL have no entry, so Enter, Escape and the close box
// reach the virtual OnOK and OnCancel, which tests can replace.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "platform/ui/dialog.h"

namespace uitest {

// Controls 1000..1015 and the list 1043 are mapped for every control event; ID 0 for the
// window's events.
inline constexpr int kFirstMappedId = 1000;
inline constexpr int kLastMappedId = 1015;
inline constexpr int kListId = 1043;

class RecordingDialog : public ui::Dialog {
public:
    explicit RecordingDialog(const ui::DialogTemplate& tpl, ui::Dialog* parent = nullptr)
        : ui::Dialog(tpl, parent) {}

    std::vector<ui::Notification> log;
    std::function<void(ui::Notification&)> onEvent;
    std::function<bool()> onInit;
    std::function<void()> onOK;
    std::function<void()> onCancel;
    std::function<void(ui::DataExchange&)> exchange;
    int okCalls = 0;
    int cancelCalls = 0;

    void Handle(ui::Notification& n) {
        log.push_back(n);
        if (onEvent)
            onEvent(n);
        if (n.event == ui::Event::SysCommand)
            DefaultSysCommand(n.command);
    }

    std::vector<ui::Notification> Events(ui::Event event) const {
        std::vector<ui::Notification> found;
        for (const ui::Notification& n : log)
            if (n.event == event)
                found.push_back(n);
        return found;
    }
    void Clear() { log.clear(); }

    bool BaseInit() { return ui::Dialog::OnInitDialog(); }
    void BaseOK() { ui::Dialog::OnOK(); }
    void BaseCancel() { ui::Dialog::OnCancel(); }

protected:
    bool OnInitDialog() override { return onInit ? onInit() : ui::Dialog::OnInitDialog(); }
    void OnOK() override {
        ++okCalls;
        if (onOK)
            onOK();
        else
            ui::Dialog::OnOK();
    }
    void OnCancel() override {
        ++cancelCalls;
        if (onCancel)
            onCancel();
        else
            ui::Dialog::OnCancel();
    }
    void DoDataExchange(ui::DataExchange& dx) override {
        if (exchange)
            exchange(dx);
    }
    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const std::vector<ui::MessageEntry> map = [] {
            using ui::Event;
            std::vector<ui::MessageEntry> entries;
            auto add = [&](int id, Event event) {
                entries.push_back(ui::On<&RecordingDialog::Handle>(id, event));
            };
            for (int id = kFirstMappedId; id <= kLastMappedId; ++id)
                for (Event e : {Event::Command, Event::EditChange, Event::SelChange})
                    add(id, e);
            for (Event e :
                 {Event::ItemChanged, Event::Click, Event::DblClk, Event::RClick, Event::KeyDown})
                add(kListId, e);
            for (Event e :
                 {Event::HeaderItemClick, Event::SysCommand, Event::Size, Event::HelpInfo})
                add(0, e);
            // Commands of menus in the tests.
            for (int id : {7, 16, 32782, 32790})
                add(id, Event::Command);
            return entries;
        }();
        return map;
    }
};

} // namespace uitest
