#include "chooser/startmirror.h"

#include "capture/windowpicture.h"
#include "chooser/chooserscale.h"
#include "chooser/choosershadow.h"
#include "chooser/mirroritem.h"
#include "chooser/windowmirror.h"
#include "core/loghub.h"
#include "core/threadname.h"
#include "platform/windowlist.h"
#include "platform/windowownerproperty.h"
#include "platform/windowthumbnails.h"
#include "uikit/formhelpers.h"
#include "uikit/uiscalehelper.h"
#include "uikit/vlabel.h"
#include "uikit/vwidgetbutton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMutexLocker>
#include <QScrollBar>
#include <QSpacerItem>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QVector>

namespace
{
// Scans run one after the other (m_scanMutex), so one thread serves them
// all; a second would only wait for the first.
constexpr int kScanThreads = 1;
constexpr const char *kScanThreadName = "kv-winscan";
constexpr int kDesignWidth = 920;
constexpr int kDesignHeight = 382;

// Shell windows of another desktop that a user never casts, as WM_CLASS may
// name them.
const char *const kExcludedClasses[] = {"Shell_TrayWnd", "Progman", "ApplicationFrameWindow",
                                        "Windows.UI.Core.CoreWindow", "TaskManagerWindow"};
// Window types that are parts of the desktop or of another window (the tool
// windows of the list's rules).
const char *const kExcludedTypes[] = {
    "_NET_WM_WINDOW_TYPE_DOCK",        "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",        "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION"};

const MirrorTool kModeOrder[] = {MirrorTool::Screen, MirrorTool::ExtendScreen};

const char *const kModeButtonStyle = "QWidget#%1\n"
                                     "{\n"
                                     "\tbackground: #6D6D6D;\n"
                                     "\tborder-radius: 12px;\n"
                                     "\tborder: 3px solid transparent;\n"
                                     "}\n"
                                     "QWidget#%1:checked\n"
                                     "{\n"
                                     "\tborder: 3px solid #009EA1;\n"
                                     "%2"
                                     "}\n";

const char *const kModeLabelStyle = "font-size: 14px;\n"
                                    "font-family: Microsoft YaHei;\n"
                                    "font-weight: 400;\n"
                                    "color: #FFFFFF;";

QSpacerItem *spacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
}

template <typename Layout> Layout *layoutOn(QWidget *owner, const char *name)
{
    auto *layout = new Layout(owner);
    layout->setObjectName(QLatin1String(name));
    return layout;
}

void setStretches(QGridLayout *grid, std::initializer_list<int> rows,
                  std::initializer_list<int> columns)
{
    int i = 0;
    for (int stretch : rows) {
        grid->setRowStretch(i++, stretch);
    }
    i = 0;
    for (int stretch : columns) {
        grid->setColumnStretch(i++, stretch);
    }
}
} // namespace

struct StartMirror::Form {
    QGridLayout *gridLayout_6 = nullptr;
    QWidget *widget_shadow = nullptr;
    VWidgetButton *widget_start_mirror_background = nullptr;
    QWidget *widget_body = nullptr;
    QWidget *widget_other_mirror = nullptr;
    QWidget *widget_window_list = nullptr;
    VWidgetButton *widget_screen_mirror_body = nullptr;
    VWidgetButton *widget_expand_screen_body = nullptr;
    VLabel *label_screen_mirror_logo = nullptr;
    VLabel *label_expand_screen_logo = nullptr;
    VLabel *label_screen_mirror = nullptr;
    VLabel *label_expand_screen = nullptr;
    QWidget *widget_space = nullptr;
    WindowMirror *widget_window_mirror = nullptr;

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("StartMirror"));
        panel->resize(kDesignWidth, kDesignHeight);
        QFont font = panel->font();
        font.setPointSize(1);
        panel->setFont(font);

        gridLayout_6 = layoutOn<QGridLayout>(panel, "gridLayout_6");
        widget_shadow = FormHelpers::widget(panel, "widget_shadow");
        widget_shadow->setStyleSheet(QStringLiteral("background: transparent;"));
        gridLayout_6->addWidget(widget_shadow, 0, 0);

        auto *gridLayout_7 = layoutOn<QGridLayout>(widget_shadow, "gridLayout_7");
        widget_start_mirror_background = new VWidgetButton(widget_shadow);
        widget_start_mirror_background->setObjectName(
            QStringLiteral("widget_start_mirror_background"));
        gridLayout_7->addItem(spacer(), 0, 1);
        gridLayout_7->addItem(spacer(), 1, 0);
        gridLayout_7->addWidget(widget_start_mirror_background, 1, 1);
        gridLayout_7->addItem(spacer(), 1, 2);
        gridLayout_7->addItem(spacer(), 2, 1);
        setStretches(gridLayout_7, {5, 460, 5}, {5, 840, 5});

        auto *verticalLayout_3 =
            layoutOn<QVBoxLayout>(widget_start_mirror_background, "verticalLayout_3");
        widget_body = FormHelpers::widget(widget_start_mirror_background, "widget_body");
        verticalLayout_3->addWidget(widget_body, 304);

        auto *verticalLayout_4 = layoutOn<QVBoxLayout>(widget_body, "verticalLayout_4");
        widget_other_mirror = FormHelpers::widget(widget_body, "widget_other_mirror");
        widget_window_list = FormHelpers::widget(widget_body, "widget_window_list");
        verticalLayout_4->addWidget(widget_other_mirror, 137);
        verticalLayout_4->addWidget(widget_window_list, 167);

        auto *gridLayout_5 = layoutOn<QGridLayout>(widget_other_mirror, "gridLayout_5");
        QWidget *widget_screen_mirror =
            FormHelpers::widget(widget_other_mirror, "widget_screen_mirror");
        QWidget *widget_expand_screen =
            FormHelpers::widget(widget_other_mirror, "widget_expand_screen");
        gridLayout_5->addItem(spacer(), 0, 1);
        gridLayout_5->addItem(spacer(), 1, 0);
        gridLayout_5->addWidget(widget_screen_mirror, 1, 1);
        gridLayout_5->addWidget(widget_expand_screen, 1, 2);
        gridLayout_5->addItem(spacer(), 1, 3);
        setStretches(gridLayout_5, {19, 118}, {33, 144, 144, 519});

        widget_screen_mirror_body =
            buildMode(widget_screen_mirror, "horizontalLayout_3", "widget_screen_mirror_body",
                      "\tdefault-checked:true;\n", "verticalLayout_5", {69, 45},
                      "widget_screen_mirror_logo", "gridLayout_2", "label_screen_mirror_logo",
                      "border-image: url(:/res/切图/镜像icon.png);", "label_screen_mirror",
                      &label_screen_mirror_logo, &label_screen_mirror);
        label_screen_mirror->setWordWrap(true);
        widget_expand_screen_body =
            buildMode(widget_expand_screen, "horizontalLayout_4", "widget_expand_screen_body", "",
                      "verticalLayout_6", {143, 104}, "widget_expand_screen_logo", "gridLayout_3",
                      "label_expand_screen_logo", "border-image: url(:/res/切图/扩展屏幕icon.png);",
                      "label_expand_screen", &label_expand_screen_logo, &label_expand_screen);

        auto *verticalLayout_7 = layoutOn<QVBoxLayout>(widget_window_list, "verticalLayout_7");
        widget_space = FormHelpers::widget(widget_window_list, "widget_space");
        widget_window_mirror = new WindowMirror(widget_window_list);
        widget_window_mirror->setObjectName(QStringLiteral("widget_window_mirror"));
        verticalLayout_7->addWidget(widget_space, 25);
        verticalLayout_7->addWidget(widget_window_mirror, 142);

        retranslateUi(panel);
    }

    static VWidgetButton *buildMode(QWidget *holder, const char *rowName, const char *bodyName,
                                    const char *checkedMarker, const char *columnName,
                                    std::initializer_list<int> columnStretch, const char *logoName,
                                    const char *logoGridName, const char *logoLabelName,
                                    const char *logoStyle, const char *labelName, VLabel **logo,
                                    VLabel **label)
    {
        auto *row = layoutOn<QHBoxLayout>(holder, rowName);
        row->setContentsMargins(0, 0, 0, 0);
        auto *body = new VWidgetButton(holder);
        body->setObjectName(QLatin1String(bodyName));
        body->setStateStyleText(QString::fromUtf8(kModeButtonStyle)
                                    .arg(QLatin1String(bodyName), QLatin1String(checkedMarker)));
        row->addWidget(body, 114);
        row->addItem(spacer());
        row->setStretch(1, 30);

        auto *column = layoutOn<QVBoxLayout>(body, columnName);
        QWidget *logoHolder = FormHelpers::widget(body, logoName);
        *label = new VLabel(body);
        (*label)->setObjectName(QLatin1String(labelName));
        (*label)->setStyleSheet(QString::fromUtf8(kModeLabelStyle));
        (*label)->setAlignment(Qt::AlignCenter);
        auto stretch = columnStretch.begin();
        column->addWidget(logoHolder, *stretch++);
        column->addWidget(*label, *stretch);

        auto *logoGrid = layoutOn<QGridLayout>(logoHolder, logoGridName);
        *logo = new VLabel(logoHolder);
        (*logo)->setObjectName(QLatin1String(logoLabelName));
        (*logo)->setStyleSheet(QString::fromUtf8(logoStyle));
        logoGrid->addItem(spacer(), 0, 1);
        logoGrid->addItem(spacer(), 1, 0);
        logoGrid->addWidget(*logo, 1, 1);
        logoGrid->addItem(spacer(), 1, 2);
        setStretches(logoGrid, {16, 55}, {16, 82, 16});
        return body;
    }

    void retranslateUi(QWidget *)
    {
        label_screen_mirror->setText(
            QCoreApplication::translate("StartMirror", "str_screen_mirror"));
        label_expand_screen->setText(
            QCoreApplication::translate("StartMirror", "str_expand_screen"));
    }
};

StartMirror::StartMirror(QWidget *parent) : QWidget(parent), form(std::make_unique<Form>())
{
    form->setupUi(this);
    setWindowTitle(QStringLiteral("Kivrun"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    UiScaleHelper::instance()->scaleLabelFonts(this, ChooserScale::current().width);

    // No artwork: the mode buttons show their texts only.
    form->label_screen_mirror_logo->hide();
    form->label_expand_screen_logo->hide();

    modeButtons.insert(MirrorTool::Screen, form->widget_screen_mirror_body);
    modeButtons.insert(MirrorTool::ExtendScreen, form->widget_expand_screen_body);
    for (VWidgetButton *button : qAsConst(modeButtons)) {
        connect(button, &VWidgetButton::checked, this, &StartMirror::OnMirrorTool,
                Qt::UniqueConnection);
        // Parsed now rather than at the first paint, so the copy that the
        // scan reads starts as the buttons will show.
        button->parseStateStyles();
    }
    {
        QMutexLocker lock(&listMutex);
        syncModeCopyLocked();
    }

    connect(this, &StartMirror::signalAddWinItem, this, &StartMirror::OnNewWindowUpdate,
            Qt::QueuedConnection);
    connect(this, &StartMirror::signalUpdateWindowList, form->widget_window_mirror,
            &WindowMirror::OnUpdateWindowList, Qt::QueuedConnection);

    // A grey halo of radius 8 round everything the panel shows, kept between
    // paints; it follows the entries as they come, go and scroll.
    m_shadow = new ChooserShadow(form->widget_shadow, Qt::gray, 8);
    WindowMirror *mirror = form->widget_window_mirror;
    // Queued after the entry's own making (connected first).
    connect(this, &StartMirror::signalAddWinItem, m_shadow, &ChooserShadow::contentChanged,
            Qt::QueuedConnection);
    connect(mirror, &WindowMirror::signalDeleteItem, m_shadow, &ChooserShadow::contentChanged);
    connect(mirror->windowList()->verticalScrollBar(), &QScrollBar::valueChanged, m_shadow,
            &ChooserShadow::contentChanged);

    // The list's selection is the pick as a screen reader sees and makes
    // it: the only action Qt gives a list's item selects it, and a list
    // that takes no selection would make it do nothing. The list's style
    // draws no highlight, so it looks as before.
    QListWidget *list = mirror->windowList();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StartMirror::onListSelectionChanged);

    qRegisterMetaType<HWND>("HWND");
    qRegisterMetaType<WindowInfo>("WindowInfo");
    qRegisterMetaType<MirrorTool>("MirrorTool");

    m_scanPool.setMaxThreadCount(kScanThreads);
}

StartMirror::~StartMirror()
{
    {
        QMutexLocker lock(&m_requestMutex);
        m_closing = true;
        m_stopScan = true;
        if (m_jobs > 0) {
            LOG_DEBUG() << "StartMirror: waiting for the window scan to end";
        }
        while (m_jobs > 0) {
            m_jobsDone.wait(&m_requestMutex);
        }
    }
    // The entries reach back into the chooser when they go: they go first,
    // while the chooser's members still exist.
    delete form->widget_shadow;
}

void StartMirror::setMainWidget(QWidget *widget)
{
    mainWidget = widget;
}

WindowList *StartMirror::windowQueries()
{
    if (!m_windowQueries) {
        m_windowQueries = WindowList::create();
    }
    return m_windowQueries.get();
}

WindowThumbnails *StartMirror::thumbnails()
{
    if (!m_thumbnails) {
        m_thumbnails = WindowThumbnails::create();
    }
    return m_thumbnails.get();
}

MirrorTool StartMirror::tool() const
{
    QMutexLocker lock(&listMutex);
    return currentTool;
}

QMap<HWND, WindowInfo> StartMirror::windows() const
{
    QMutexLocker lock(&listMutex);
    return windowMap;
}

VWidgetButton *StartMirror::modeButton(MirrorTool tool) const
{
    return modeButtons.value(tool);
}

void StartMirror::ShowIt(bool fullConfig)
{
    form->widget_other_mirror->setVisible(fullConfig);
    form->widget_space->setVisible(fullConfig);
    m_shadow->contentChanged();
    startUpdateListAsync();
    show();
}

void StartMirror::HideIt()
{
    form->widget_other_mirror->show();
    hide();
    emit signalUpdateWindowList();
}

void StartMirror::MirrorToolChanged(MirrorTool tool)
{
    if (static_cast<int>(tool) > static_cast<int>(MirrorTool::Window)) {
        return;
    }
    if (tool != MirrorTool::Window) {
        uncheckAllWindow();
    }
    modeButtons.value(MirrorTool::Screen)->setChecked(tool == MirrorTool::Screen);
    modeButtons.value(MirrorTool::ExtendScreen)->setChecked(tool == MirrorTool::ExtendScreen);
    QMutexLocker lock(&listMutex);
    currentTool = tool;
    syncModeCopyLocked();
}

void StartMirror::OnMirrorTool(bool checked)
{
    for (auto it = modeButtons.cbegin(); it != modeButtons.cend(); ++it) {
        if (it.value() == sender()) {
            emit signalStartMirrorTool(it.key());
            it.value()->setChecked(true);
        } else if (checked) {
            it.value()->setChecked(false);
        }
    }
    QList<WindowInfo> cleared;
    {
        QMutexLocker lock(&listMutex);
        syncModeCopyLocked();
        cleared = takeCheckedLocked();
    }
    showCleared(cleared);
}

void StartMirror::OnWindowSelected(HWND selected)
{
    if (windowQueries()->isWindow(selected)) {
        emit signalSelectedWindowChange(selected);
        for (VWidgetButton *button : qAsConst(modeButtons)) {
            button->setChecked(false);
        }
        QMutexLocker lock(&listMutex);
        for (WindowInfo &info : windowMap) {
            info.checked = info.hwnd == selected;
        }
        syncModeCopyLocked();
        return;
    }
    // The window went away since the scan: the list is built again and the
    // screen is shown as the choice; nothing goes to the main window.
    LOG_DEBUG() << "chosen window is gone:" << selected;
    modeButtons.value(MirrorTool::ExtendScreen)->setChecked(false);
    modeButtons.value(MirrorTool::Screen)->setChecked(true);
    QList<WindowInfo> cleared;
    {
        QMutexLocker lock(&listMutex);
        windowMap.remove(selected);
        cleared = takeCheckedLocked();
        // Before the new scan starts, so that it reads the buttons as shown.
        syncModeCopyLocked();
    }
    emit signalUpdateWindowList();
    startUpdateListAsync();
    showCleared(cleared);
}

void StartMirror::uncheckAllWindow()
{
    QList<WindowInfo> cleared;
    {
        QMutexLocker lock(&listMutex);
        cleared = takeCheckedLocked();
    }
    showCleared(cleared);
}

QList<WindowInfo> StartMirror::takeCheckedLocked()
{
    QList<WindowInfo> cleared;
    for (WindowInfo &info : windowMap) {
        if (info.checked) {
            info.checked = false;
            cleared.append(info);
        }
    }
    return cleared;
}

void StartMirror::showCleared(const QList<WindowInfo> &cleared)
{
    for (const WindowInfo &info : cleared) {
        emit signalUpdateWinItem(info);
    }
}

void StartMirror::syncModeCopyLocked()
{
    for (auto it = modeButtons.cbegin(); it != modeButtons.cend(); ++it) {
        m_modeChecked[it.key()] = it.value()->isChecked();
    }
}

void StartMirror::startUpdateListAsync()
{
    {
        QMutexLocker lock(&m_requestMutex);
        if (m_closing) {
            return;
        }
        // Read here, on the GUI thread: the scan must not touch widgets.
        m_ownWindow = mainWidget ? static_cast<HWND>(mainWidget->window()->internalWinId()) : 0;
        if (m_scanWaiting) {
            LOG_DEBUG() << "scan request joins the waiting scan";
            return;
        }
        m_scanWaiting = true;
        ++m_jobs;
    }
    // A pool of its own, of a fixed size: a request that finds its thread
    // busy queues there and is served when the scan before it ends.
    const int maxThreads = m_scanPool.maxThreadCount();
    const int activeThreads = m_scanPool.activeThreadCount();
    if (maxThreads == activeThreads) {
        LOG_INFO().noquote() << QStringLiteral("window scan pool busy (%1 thread), the scan queues")
                                    .arg(activeThreads);
    } else {
        LOG_INFO().noquote() << QStringLiteral("max thread: %1, active thread: %2")
                                    .arg(maxThreads)
                                    .arg(activeThreads);
    }
    m_scanPool.start([this] {
        // Qt names every pool thread "Thread (pooled)", whatever the pool's
        // object name: the job names the thread it runs on.
        nameCurrentThread(kScanThreadName);
        scanJob();
    });
}

void StartMirror::scanJob()
{
    {
        QMutexLocker serial(&m_scanMutex);
        bool closing = false;
        {
            QMutexLocker lock(&m_requestMutex);
            // From here on a new request needs a scan of its own.
            m_scanWaiting = false;
            closing = m_closing;
        }
        if (!closing) {
            updateWindowList();
        }
    }
    QMutexLocker lock(&m_requestMutex);
    if (--m_jobs == 0) {
        m_jobsDone.wakeAll();
    }
}

bool StartMirror::isListable(const WindowDescription &window, HWND handle, HWND own, HWND desktop)
{
    // None of the client's own windows is cast (the casting bar, its dialogs
    // and views as much as the main window), whatever kind of window it is.
    if (handle == own || isOwnProcessWindow(window) || handle == desktop || window.owner != 0 ||
        !window.viewable || window.iconic || window.overrideRedirect) {
        return false;
    }
    for (const char *name : kExcludedClasses) {
        if (window.className == QLatin1String(name) || window.instanceName == QLatin1String(name)) {
            return false;
        }
    }
    for (const char *type : kExcludedTypes) {
        if (window.windowTypes.contains(QByteArray(type))) {
            return false;
        }
    }
    return true;
}

bool StartMirror::isOwnProcessWindow(const WindowDescription &window)
{
    return WindowOwnerProperty::namesThisProcess(window.processId, window.clientMachine);
}

void StartMirror::updateWindowList()
{
    LOG_DEBUG() << "concurrent started";
    // The X requests and the pictures are made without listMutex: the GUI
    // thread's slots take it around the map only, so they never wait for a
    // window being read or pictured. Each step that reads or changes the map
    // takes it and works on the map as it is then, choices made meanwhile
    // included.
    std::unique_ptr<WindowList> list = WindowList::create();
    const HWND desktop = list->desktopWindow();
    HWND own = 0;
    {
        QMutexLocker request(&m_requestMutex);
        own = m_ownWindow;
    }

    // Entries whose window went away or was minimised since the last scan.
    QList<HWND> known;
    {
        QMutexLocker lock(&listMutex);
        known = windowMap.keys();
    }
    QList<HWND> gone;
    for (HWND window : qAsConst(known)) {
        if (!list->isWindow(window) || list->isIconic(window)) {
            gone.append(window);
        }
    }
    {
        QMutexLocker lock(&listMutex);
        bool anyChecked = false;
        for (const WindowInfo &info : qAsConst(windowMap)) {
            anyChecked = anyChecked || info.checked;
        }
        if (!anyChecked) {
            for (MirrorTool tool : kModeOrder) {
                if (m_modeChecked.value(tool)) {
                    emit signalStartMirrorTool(tool);
                }
            }
        }
        for (HWND window : qAsConst(gone)) {
            windowMap.remove(window);
        }
        emit signalUpdateWindowList();
    }

    int counter = 1;
    // The windows pictured by this scan, front-most first.
    QVector<HWND> listed;
    HWND front = 0;
    // The chosen window could not be listed this time.
    bool choiceLost = false;
    std::vector<HWND> order;
    list->topLevelWindows(&order);
    for (HWND window : order) {
        if (m_stopScan) {
            return;
        }
        WindowDescription description;
        // A window that vanished while it was read is skipped like any other.
        const bool listable =
            list->describe(window, &description) && isListable(description, window, own, desktop);
        QImage picture;
        if (!listable || !WindowPicture::take(window, &picture)) {
            QMutexLocker lock(&listMutex);
            choiceLost = windowMap.value(window).checked || choiceLost;
            windowMap.remove(window);
            continue;
        }
        const QPixmap thumbnail = QPixmap::fromImage(picture.convertToFormat(QImage::Format_RGB32));

        QMutexLocker lock(&listMutex);
        WindowInfo info;
        auto known = windowMap.constFind(window);
        if (known == windowMap.cend()) {
            info.hwnd = window;
            info.title = description.title;
            LOG_DEBUG().noquote() << "win title:" << info.title;
            info.icon = QPixmap::fromImage(description.icon.isNull() ? WindowList::defaultIcon()
                                                                     : description.icon);
            info.checked = false;
        } else {
            info = *known;
        }
        info.index = counter;
        info.thumbnail = thumbnail;
        ++counter;
        if (listed.isEmpty()) {
            front = window;
        }
        listed.append(window);
        if (info.checked) {
            // The window chosen before keeps the choice. The cleared picks
            // are told while the lock is still held, so the entries hear
            // them before any pick the GUI thread makes next.
            showCleared(takeCheckedLocked());
            info.checked = true;
            if (currentTool == MirrorTool::Window) {
                emit signalSelectedWindowChange(window);
            }
        } else if (info.index == 1 && currentTool == MirrorTool::Window &&
                   chosenWindowLocked() == 0) {
            // Nobody has chosen yet: the front-most window is offered. A
            // choice that the map still holds (made before this scan, or
            // meanwhile) is never replaced by it, not even for a moment: the
            // window's thread acts on every window announced.
            info.checked = true;
            emit signalSelectedWindowChange(window);
        }
        windowMap.insert(window, info);
        emit signalAddWinItem(info);
    }
    LOG_DEBUG() << "thread stop";
    QMutexLocker lock(&listMutex);
    if (windowMap.size() == 1 && currentTool == MirrorTool::Window) {
        WindowInfo &only = windowMap.first();
        only.checked = true;
        emit signalUpdateWindowList();
        emit signalAddWinItem(only);
        emit signalSelectedWindowChange(only.hwnd);
    } else if (choiceLost && currentTool == MirrorTool::Window && chosenWindowLocked() == 0 &&
               windowMap.contains(front)) {
        // The chosen window could not be listed: the front-most one takes
        // the choice after all, and the list is shown again with it.
        windowMap[front].checked = true;
        emit signalUpdateWindowList();
        for (HWND window : qAsConst(listed)) {
            auto record = windowMap.constFind(window);
            if (record != windowMap.cend()) {
                emit signalAddWinItem(*record);
            }
        }
        emit signalSelectedWindowChange(front);
    }
    emit signalUpdateListPos();
}

HWND StartMirror::chosenWindowLocked() const
{
    for (const WindowInfo &info : windowMap) {
        if (info.checked) {
            return info.hwnd;
        }
    }
    return 0;
}

void StartMirror::OnNewWindowUpdate(WindowInfo info)
{
    WindowMirror *mirror = form->widget_window_mirror;
    QListWidget *list = mirror->windowList();
    auto *item = new QListWidgetItem();
    auto *entry = new MirrorItem(info, this);
    item->setSizeHint(entry->size());
    // A screen reader reads the list's items: each is named by its window's
    // whole title (the entry keeps it so when the title changes).
    item->setData(Qt::AccessibleTextRole, info.title);
    connect(entry, &MirrorItem::signalWindowSelected, this, &StartMirror::OnWindowSelected);
    connect(entry, &MirrorItem::signalWindowSelected, mirror, &WindowMirror::OnItemSelected);
    connect(mirror, &WindowMirror::signalDeleteItem, entry, &QObject::deleteLater);
    connect(this, &StartMirror::signalUpdateWinItem, entry, &MirrorItem::UpdateWinInfo,
            Qt::QueuedConnection);
    list->addItem(item);
    list->setItemWidget(item, entry);
    entry->showPickOnList();
    list->update();
    if (!info.checked) {
        return;
    }
    // The record was made on the scan's thread: a person may have chosen
    // another window since. The map holds the choice as it is now.
    HWND chosen = 0;
    {
        QMutexLocker lock(&listMutex);
        chosen = chosenWindowLocked();
    }
    if (chosen != info.hwnd) {
        entry->SetChecked(false);
        return;
    }
    OnWindowSelected(info.hwnd);
    mirror->uncheckAllBut(entry);
}

MirrorItem *StartMirror::entryAt(const QModelIndex &index) const
{
    QListWidget *list = form->widget_window_mirror->windowList();
    return qobject_cast<MirrorItem *>(list->indexWidget(index));
}

void StartMirror::onListSelectionChanged(const QItemSelection &selected,
                                         const QItemSelection &deselected)
{
    for (const QModelIndex &index : selected.indexes()) {
        if (MirrorItem *entry = entryAt(index)) {
            entry->pick();
        }
    }
    // The chosen entry stays chosen (as a second press on it keeps it), so
    // its item is selected again, once the list is done with its own change.
    for (const QModelIndex &index : deselected.indexes()) {
        if (MirrorItem *entry = entryAt(index)) {
            QMetaObject::invokeMethod(entry, &MirrorItem::showPickOnList, Qt::QueuedConnection);
        }
    }
}
