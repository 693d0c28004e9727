// Data exchange between a dialog's members and its controls.
#include "platform/ui/dialog.h"

#include <cstdio>

#include "platform/ui/edit_widget.h"
#include "platform/ui/internal.h"
#include "platform/ui/services.h"
#include "platform/ui/text_util.h"

namespace ui {

using detail::DialogImpl;

namespace {

struct ExchangeScope {
    explicit ExchangeScope(DialogImpl* impl) : impl_(impl) { ++impl_->exchanging; }
    ~ExchangeScope() { --impl_->exchanging; }
    DialogImpl* impl_;
};

} // namespace

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), dialog_(dialog) {}

void DataExchange::Control(int id, Window& control) {
    if (failed_)
        return;
    control.Attach(detail::HandleOf(detail::ImplOf(dialog_)->Control(id)));
}

void DataExchange::Text(int id, std::string& value, int maxChars) {
    if (failed_)
        return;
    QWidget* w = detail::ImplOf(dialog_)->Control(id);
    if (!w)
        return;
    Edit field(detail::HandleOf(w));
    const bool isEdit = dynamic_cast<detail::EditWidget*>(w) != nullptr;
    if (m_bSaveAndValidate) {
        value = field.GetWindowText();
        if (maxChars > 0 && detail::Utf8Length(value) > static_cast<std::size_t>(maxChars)) {
            char message[64];
            std::snprintf(message, sizeof message, "Enter no more than %d characters.", maxChars);
            ui::MessageBox(message, MessageIcon::Exclamation);
            field.SetFocus();
            if (isEdit)
                field.SetSel(0, -1);
            failed_ = true;
            return;
        }
    } else {
        field.SetWindowText(value);
    }
    if (maxChars > 0 && isEdit)
        field.SetLimitText(maxChars);
}

void DataExchange::Check(int id, int& value) {
    if (failed_)
        return;
    Button box(detail::HandleOf(detail::ImplOf(dialog_)->Control(id)));
    if (m_bSaveAndValidate)
        value = box.GetCheck();
    else
        box.SetCheck(value);
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!impl_->widget)
        return false;
    ExchangeScope scope(impl_.get());
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

} // namespace ui
