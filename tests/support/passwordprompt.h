#pragma once

#include "prompts/dialogpassword.h"
#include "tests/support/waituntil.h"

#include <QSignalSpy>

#include <optional>

// Opens the password prompt as the window does and handles this thread's
// events until the prompt is answered: whether it was accepted, or nothing
// when it could not be opened or no answer came within `timeoutMs`.
inline std::optional<bool> answerOfPrompt(DialogPassword &dialog, const QString &ip,
                                          const QString &name, const QString &stored,
                                          bool autoSubmit, int timeoutMs = kWaitUntilMs)
{
    QSignalSpy answered(&dialog, &DialogPassword::deviceAnswered);
    if (!dialog.openForDevice(ip, name, stored, autoSubmit) ||
        !waitUntil([&] { return answered.count() > 0; }, timeoutMs)) {
        return std::nullopt;
    }
    return answered.first().first().toBool();
}
