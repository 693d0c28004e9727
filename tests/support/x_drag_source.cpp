// A drag source for the tests that drop onto the real window through the window system: a small
// window that, when the left button goes down on it, drags the paths given on its command line as
// a file manager does (text/uri-list, copy), so that the drop reaches the other program by XDND.
// Usage: tw_x_drag_source X Y PATH...  (the window's top-left corner on the screen)
// Prints "ready X Y" (its middle on the screen) once it shows, then "dropped ACTION" (copy, move,
// link or ignore: what the target answered) when the drag ends. It runs on until it is ended:
// the target fetches the dragged data from it while it handles the drop, after the drag has
// ended here.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

const char* ActionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          urls_(std::move(urls)) {
        // The keyboard stays with the window under test.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle("Drag Source");
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || dragged_)
            return;
        dragged_ = true;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
        std::printf("dropped %s\n", ActionName(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
    bool dragged_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y PATH...\n", argv[0]);
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(QFile::decodeName(argv[i])));
    Source source(urls);
    source.setGeometry(QString(argv[1]).toInt(), QString(argv[2]).toInt(), 80, 80);
    source.show();
    // Ready once the window is on the screen where it was asked to be.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!source.windowHandle() || !source.windowHandle()->isExposed())
            return;
        poll.stop();
        const QPoint middle = source.mapToGlobal(source.rect().center());
        std::printf("ready %d %d\n", middle.x(), middle.y());
        std::fflush(stdout);
    });
    poll.start();
    return app.exec();
}
