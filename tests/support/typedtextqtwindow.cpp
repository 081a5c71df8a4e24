// A Qt program that a person types into, for the tests that type through the
// receiver's remote input: a window titled "typed-text" with one entry field
// that holds the focus. Its text is written to the file named by the first
// argument at each change, replaced whole each time, so a reader never sees
// half a write; the file is created empty once the field is ready for keys.
// Qt's keyboard keeps its own record of the keyboard's state (it does not
// take the modifiers and group from each key event as Xlib and GTK do), so
// it reads what another toolkit would not.

#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

void save(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.setWindowTitle(QStringLiteral("typed-text"));
    window.resize(700, 80);
    auto *field = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    QObject::connect(field, &QLineEdit::textChanged, &window,
                     [out](const QString &text) { save(out, text); });
    window.show();
    field->setFocus();
    QTimer::singleShot(0, &window, [out] { save(out, QString()); });
    return application.exec();
}
