// The standard file dialog: a QFileDialog (never the desktop's own, which could not hold our
// panel) with the panel template built below its standard controls.
#include "platform/ui/file_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <vector>

#include "platform/ui/internal.h"
#include "platform/ui/qt_bridge.h"

namespace ui {

namespace {

// Leaked on purpose, like the other test recorders: it may be replaced during static destruction.
std::function<void(Window)>& Driver() {
    static auto* driver = new std::function<void(Window)>();
    return *driver;
}

struct FilterEntry {
    QString text;
    QStringList patterns;
};

// "Text|pattern;pattern|...|" into its entries; an empty text ends the list.
std::vector<FilterEntry> ParseFilter(const std::string& filter) {
    std::vector<FilterEntry> entries;
    const QStringList parts = detail::FromUtf8(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // In a filter, "*.*" matches every name; Qt's own reading of it wants a dot.
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        entries.push_back({parts[i], patterns});
    }
    return entries;
}

// Open, and Enter in the name box, go by what the name box says, as in the Windows Open dialog.
// Qt's would go by an entry still selected in its list (a folder clicked once, or the one that
// Back selects again) and move into it instead of ending.
class StandardDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QPointer<QLineEdit> name;
    QPointer<QListView> list;
    int clearing = 0; // the selection changes made here are nobody's choice
    // Open or Enter while the name box names the folder shown: a move into that same folder.
    std::function<void()> enteredShownFolder;
    // Asked first on Open or Enter: true when the owner has dealt with it and the dialog stays.
    std::function<bool()> ownerKeepsOpen;

    // The name box names the folder the dialog shows ("." or its own path). Qt's dialog would
    // grey out Open then, and Enter would do nothing, instead of moving into it.
    bool NamesShownFolder() const {
        if (!name || name->text().isEmpty())
            return false;
        const QDir shown = directory();
        const QFileInfo info(shown, name->text());
        return info.isDir() && info.canonicalFilePath() == shown.canonicalPath();
    }
    void KeepOpenEnabled() {
        auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
        if (open && NamesShownFolder())
            open->setEnabled(true);
    }

protected:
    void accept() override {
        if (ownerKeepsOpen && ownerKeepsOpen())
            return;
        if (NamesShownFolder()) {
            if (enteredShownFolder)
                enteredShownFolder();
            return;
        }
        if (name && list && list->selectionModel() && !name->text().isEmpty()) {
            ++clearing;
            list->selectionModel()->clearSelection();
            --clearing;
        }
        QFileDialog::accept();
    }
};

std::string FromQtPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

struct FileDialog::State {
    QPointer<QFileDialog> dialog;
    QString folder; // the model's root path: a file-system path, or a place without one
    std::string pathName;
    std::vector<QMetaObject::Connection> connections;
};

FileDialog::FileDialog(bool bOpenFileDialog, const char* defaultExt, const char* fileName,
                       std::uint32_t flags, const char* filter, const DialogTemplate& panel,
                       Dialog* parent)
    : Dialog(panel, parent), m_bOpenFileDialog(bOpenFileDialog), state_(std::make_unique<State>()) {
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrDefExt = defaultExt ? defaultExt : "";
    m_ofn.lpstrFile = fileName ? fileName : "";
    m_ofn.lpstrFilter = filter ? filter : "";
}

FileDialog::~FileDialog() = default;

int FileDialog::DoModal() {
    if (detail::QuitPending())
        return IDCANCEL;
    // Qt's dialog keeps its history, last folder and view in the user's settings. Nothing is kept
    // between runs of this tool (it uses no settings of its own), so they go to a place that
    // cannot be written, and nothing is read back either.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));

    StandardDialog dialog(detail::OwnerWidget(*this));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Any name is accepted, so the dialog can end in a folder with a name that is not there.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    if (!m_ofn.lpstrTitle.empty())
        dialog.setWindowTitle(detail::FromUtf8(m_ofn.lpstrTitle));
    dialog.setDefaultSuffix(detail::FromUtf8(m_ofn.lpstrDefExt));

    const std::vector<FilterEntry> filters = ParseFilter(m_ofn.lpstrFilter);
    QFileSystemModel* model = dialog.findChild<QFileSystemModel*>();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const auto useFilter = [&filters, model](int index) {
        if (model && index >= 0 && index < static_cast<int>(filters.size()))
            model->setNameFilters(filters[static_cast<std::size_t>(index)].patterns);
    };
    if (!filters.empty()) {
        QStringList texts;
        for (const FilterEntry& f : filters)
            texts << f.text;
        dialog.setNameFilters(texts);
        useFilter(0);
        // After the dialog's own handling of a choice, which reads the patterns from the text.
        if (types)
            state_->connections.push_back(
                QObject::connect(types, &QComboBox::activated, &dialog, useFilter));
    }

    if (!m_ofn.lpstrInitialDir.empty())
        dialog.setDirectory(QFile::decodeName(m_ofn.lpstrInitialDir.c_str()));
    if (!m_ofn.lpstrFile.empty())
        dialog.selectFile(QFile::decodeName(m_ofn.lpstrFile.c_str()));

    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name)
        Adopt(name, kFileNameBoxId);
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    dialog.name = name;
    dialog.list = list;
    const Window standard = Adopt(&dialog);
    state_->dialog = &dialog;
    state_->folder = model ? model->rootPath() : dialog.directory().absolutePath();

    if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && Create(standard)) {
        QWidget* panel = detail::ImplOf(*this)->widget;
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(panel);
    }

    const auto folderChanged = [this, &dialog](const QString& path) {
        state_->folder = path;
        // The names the box offered while the user typed belong to the folder left behind; their
        // list would stay open over this one and take the next click.
        if (dialog.name && dialog.name->completer() && dialog.name->completer()->popup())
            dialog.name->completer()->popup()->hide();
        detail::Guarded([this] { OnFolderChange(); });
    };
    dialog.enteredShownFolder = [this, folderChanged] { folderChanged(state_->folder); };
    dialog.ownerKeepsOpen = [this] {
        bool keep = false;
        detail::Guarded([this, &keep] { keep = OnFileNameOK(); });
        return keep;
    };
    if (name)
        // After the dialog's own handler, which disables Open for the folder shown.
        state_->connections.push_back(QObject::connect(name, &QLineEdit::textChanged, &dialog,
                                                       [&dialog] { dialog.KeepOpenEnabled(); }));
    if (model)
        // Every way into another folder sets the model's root, also those that the dialog does
        // not announce (a folder name typed into the name box).
        state_->connections.push_back(
            QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog, folderChanged));
    else
        state_->connections.push_back(QObject::connect(
            &dialog, &QFileDialog::directoryEntered, &dialog,
            [&dialog, folderChanged] { folderChanged(dialog.directory().absolutePath()); }));
    if (list && list->selectionModel())
        // Connected after the dialog's own handler, which puts the selected name into the box.
        // While the name box has the focus, the dialog selects what is typed there as the user
        // types, and leaves the box alone: that is no choice in the list.
        state_->connections.push_back(
            QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged,
                             &dialog, [this, name, &dialog] {
                                 if ((!name || !name->hasFocus()) && dialog.clearing == 0)
                                     detail::Guarded([this] { OnFileNameChange(); });
                             }));

    detail::Guarded([this] { OnFolderChange(); });
    if (const std::function<void(Window)> driver = Driver())
        QTimer::singleShot(0, &dialog, [driver, standard] { driver(standard); });

    state_->pathName.clear();
    const int code = ExecModal(dialog);
    if (code == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty())
            state_->pathName = FromQtPath(chosen.first());
    }

    for (const QMetaObject::Connection& c : state_->connections)
        QObject::disconnect(c);
    state_->connections.clear();
    detail::ImplOf(*this)->Destroy();
    w_ = nullptr;
    state_->dialog = nullptr;
    state_->folder.clear();
    return code == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::string FileDialog::GetFolderPath() const {
    if (!state_->dialog || !state_->folder.startsWith(QLatin1Char('/')))
        return {};
    return FromQtPath(state_->folder);
}

std::string FileDialog::GetPathName() const {
    return state_->pathName;
}

Window FileDialog::GetParent() const {
    return state_->dialog ? Window(detail::HandleOf(state_->dialog.data())) : Window();
}

bool FileDialog::ShowFolder(const std::string& path) {
    if (!state_->dialog)
        return false;
    QFileDialog& dialog = *state_->dialog;
    const QString name =
        QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    const QFileInfo target(dialog.directory(), name);
    if (name.isEmpty() || !target.isDir())
        return false;
    dialog.setDirectory(QDir::cleanPath(target.absoluteFilePath()));
    return true;
}

void SetFileDialogDriver(std::function<void(Window standardDialog)> driver) {
    Driver() = std::move(driver);
}

} // namespace ui
