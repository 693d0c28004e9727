#include "operations/field_case.h"

#include "operations/correct_case.h"

void CorrectCaseCommand::Run(const CommandHost& host) const {
    // A field over its limit stops the transfer with the window's message; the texts are
    // corrected as they then stand and everything is shown again.
    host.TakeFieldTexts();
    for (const std::size_t field : fields_)
        host.SetFieldText(field, CorrectCase(host.FieldText(field)));
    host.ShowFieldTexts();
}
