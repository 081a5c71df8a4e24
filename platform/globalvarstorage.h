#pragma once

#include "platform/windowhandle.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QSettings;

struct GlobalValueLike {
    qint32 closeButtonMode = 0;
    bool isMirrorNameNeed = false;
    qint32 castMode = 0;
    qint32 mirrorMode = 0;
    qint32 floatButton = 0;
    qint32 autoRun = 0;
    qint16 pattern = 0;        // the low 16 bits of the number read
    qint32 autoFillScreen = 0; // 0 or 1
    bool pwd_enable = false;
    bool uiLanguageListed = false;
    qint32 pinCodeIntervalTime = 0;
    bool pinCodeWinShowable = false;
    qint32 screenGroupOpened = 0;
    qint32 annotatorPen = 0;
    qint32 screenShape = 0;       // 0 wider than high, 1 higher than wide, 2 square
    qint32 screenOrientation = 0; // 1 portrait, 2 landscape, 4 / 8 inverted
};

struct GlobalStringLike {
    static constexpr int kTextBufferBytes = 1024;
    QString name;
    char featureText[kTextBufferBytes] = {};  // zero-terminated
    char identityText[kTextBufferBytes] = {}; // zero-terminated
    QString backgroundImage;
    QString networkDevice;
    QString skiped_version;
};

struct GlobalMapLike {
    QMap<qint32, HWND> windowHandles;
    QList<qint32> listedUiLanguages; // Windows language identifiers
    // The handle under id, inserted as a null handle when the id is new.
    HWND &windowHandle(qint32 id);
};

// The shared block of variables. Loaded once; afterwards only windowHandles
// changes (the annotation windows file their handles there).
struct GlobalVar {
    bool FullScreenMode = false;
    bool password_enable = false;
    bool PinCode = false;
    bool group_need_mirror = false;
    QString ssid;
    QString pwd;
    QString ip;
    qint32 ScreenTypes = 0;
    QDir save_directory; // an empty stored path means the current directory
    qint32 log_clear = 0;
    QString system_name;
    quint32 featureWord = 0;
    qint32 screen_group_mode = 0;
    QString password;
    qint32 main_window_style = 0;
    qint32 screenWidth = -1;
    qint32 screenHeight = -1;
    std::shared_ptr<GlobalValueLike> values;
    std::shared_ptr<GlobalStringLike> strings;
    std::shared_ptr<GlobalMapLike> maps;
};

// The process-wide store of named variables kept in one INI file. On first
// use it loads thirty keys with their defaults, adds values derived from the
// machine, and then hands out shared pointers to the one block. A watcher
// re-synchronises the settings object when the file changes; the block keeps
// the values it loaded.
//
// GUI thread only: the first-use construction takes no lock. Nothing is
// reported or logged: missing files, folders and keys give the defaults.
class GlobalVarStorage : public QObject
{
    Q_OBJECT
public:
    // The store on defaultIniPath(), made on the first call.
    static GlobalVarStorage *instance();
    // ~/.local/share/Kivrun/public/Kivrun.ini: per user, not machine-wide,
    // since no receiver program on this PC shares the file.
    static QString defaultIniPath();

    // A store on its own file (instance() uses defaultIniPath()).
    explicit GlobalVarStorage(const QString &iniPath);
    ~GlobalVarStorage() override;

    // A new shared pointer to the block: no lock, no reload.
    std::shared_ptr<GlobalVar> globalVar() const;
    // The settings object that follows the file.
    const QSettings &settings() const;

    // Reads the block from settings, writing "name" back when the file has no
    // value for it (the store's only write).
    static std::shared_ptr<GlobalVar> loadBlock(QSettings &settings);

private:
    void onFileChanged();

    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::shared_ptr<GlobalVar> m_block;
};
