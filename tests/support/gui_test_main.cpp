// main() of every GUI test program: the offscreen platform unless another is asked for, then
// GoogleTest, then the application object.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

namespace {

QtMessageHandler g_previous = nullptr;

// The offscreen platform's plain notes about what it cannot do, and the note about a missing
// runtime folder, say nothing about the code under test.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message.startsWith(QLatin1String("This plugin does not support")) ||
         message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")) ||
         message.startsWith(QLatin1String("QStandardPaths: wrong permissions"))))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    g_previous = qInstallMessageHandler(FilterMessages);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
