// The six themes on the frame: the colours the menu bar, tool bar and
// activity bar paint, the stored name and the checked theme item, the menu
// bar's own layout, and a screenshot of the frame per theme.
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include "support/AppFixture.h"
#include "support/MiniPdf.h"
#include "support/StateWait.h"
#include "support/ViewerTestSupport.h"
#include "viewer/app/ActivityBar.h"
#include "viewer/app/DarkMenuBar.h"
#include "viewer/app/DarkVisualManager.h"
#include "viewer/app/OvidexToolBar.h"
#include "viewer/app/Resource.h"

namespace {

struct ThemeRow {
  const char* name;
  QColor menuBack, menuHot;
  QColor toolBack;
  QColor activityBack, activityActive, activityMarker;
  // The id of the theme item expected to be checked.
  UINT checked;  // 0: no theme item checked
  // Whether the application's style should be a CDarkVisualManager after the theme is applied.
  bool darkManager;
};

const QColor kDarkMenu(37, 37, 38), kDarkHot(62, 62, 64), kDarkTool(37, 37, 38);
const QColor kDarkActivity(45, 45, 48), kDarkActive(0, 122, 204), kDarkMarker(0, 122, 204);

const ThemeRow kThemes[] = {
    {"dark", kDarkMenu, kDarkHot, kDarkTool, kDarkActivity, kDarkActive, kDarkMarker, ID_THEME_DARK,
     true},
    {"blue",
     {31, 78, 121},
     {50, 100, 160},
     {31, 78, 121},
     {20, 60, 100},
     {0, 122, 204},
     {0, 175, 240},
     ID_THEME_BLUE,
     true},
    {"silver",
     {215, 215, 220},
     {193, 193, 210},
     {215, 215, 220},
     {190, 190, 200},
     {52, 120, 219},
     {52, 120, 219},
     ID_THEME_SILVER,
     true},
    {"aqua",
     {20, 80, 90},
     {35, 105, 120},
     {20, 80, 90},
     {10, 60, 70},
     {0, 140, 160},
     {0, 200, 220},
     ID_THEME_AQUA,
     true},
    {"vs2010",
     {45, 45, 48},
     {62, 62, 64},
     {45, 45, 48},
     {37, 37, 38},
     {0, 122, 204},
     {0, 122, 204},
     ID_THEME_VS2010,
     false},
    // "classic" comes from the system palette: its own test below.
    {"pink", kDarkMenu, kDarkHot, kDarkTool, kDarkActivity, kDarkActive, kDarkMarker, 0, true},
    {"Classic", kDarkMenu, kDarkHot, kDarkTool, kDarkActivity, kDarkActive, kDarkMarker, 0, true},
};

// The menu items checkedTheme treats as theme items; other checked items are ignored.
constexpr UINT kThemeIds[] = {ID_THEME_DARK, ID_THEME_BLUE,   ID_THEME_SILVER,
                              ID_THEME_AQUA, ID_THEME_VS2010, ID_THEME_CLASSIC};

class Themes : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    // A one-page document with a line of text, so the frame's screenshots show a page.
    const QString pdf = viewertest::writeFile(
        m_dir, QStringLiteral("page.pdf"),
        testsupport::MiniPdf::pages({"BT /F1 24 Tf 40 700 Td (Ovidex themes) Tj ET"}, 612, 792));
    m_frame->OpenDocument(pdf);
    QCoreApplication::processEvents();
  }

  CDarkMenuBar* menuBar() const { return m_frame->m_wndMenuBar; }

  // A point of the menu bar right of every item.
  QPoint menuBarBlank() const {
    const QRect last = menuBar()->actionGeometry(menuBar()->actions().last());
    // 20 pixels right of the last item's right edge, halfway down: a point no item covers.
    return QPoint(last.right() + 20, menuBar()->height() / 2);
  }

  // The colour at the top edge of the first item's area, after the mouse
  // moved over it (its text stays clear of that row).
  QColor hoveredItemColor() {
    QAction* first = menuBar()->actions().first();
    const QRect item = menuBar()->actionGeometry(first);
    QTest::mouseMove(menuBar(), item.center());
    // Row 1, two pixels in from the item's left edge.
    const QColor color = menuBar()->grab().toImage().pixelColor(item.left() + 2, 1);
    // Moves the mouse away so later grabs of the bar are not hovered.
    QTest::mouseMove(menuBar(), menuBarBlank());
    return color;
  }

  QColor menuBarColor() const { return menuBar()->grab().toImage().pixelColor(menuBarBlank()); }

  QColor toolBarColor() const {
    QWidget* bar = m_frame->m_wndToolBar;
    return bar->grab().toImage().pixelColor(bar->width() - 5, bar->height() / 2);
  }

  // The activity bar's background below the items, the active item's fill
  // and its marker at the left edge.
  std::array<QColor, 3> activityColors() const {
    CActivityBar* bar = m_frame->m_wndActivityBar;
    // Makes item 0 the active one, so (30, 4) falls on its fill and (0, 4) on its marker.
    bar->m_activeIndex = 0;
    const QImage shot = bar->grab().toImage();
    return {shot.pixelColor(bar->width() / 2, bar->height() - 5), shot.pixelColor(30, 4),
            shot.pixelColor(0, 4)};
  }

  UINT checkedTheme() const {
    UINT checked = 0;
    for (QAction* popup : menuBar()->actions()) {
      // Each menu is told it is about to show, as when it is opened, before its items' check marks
      // are read.
      emit popup->menu()->aboutToShow();
      for (QAction* item : popup->menu()->actions()) {
        const UINT id = item->data().toUInt();
        if (std::find(std::begin(kThemeIds), std::end(kThemeIds), id) == std::end(kThemeIds))
          continue;
        if (item->isChecked()) {
          // At most one theme item may be checked across all menus.
          EXPECT_EQ(checked, 0u) << "two theme items checked";
          checked = id;
        }
      }
    }
    return checked;
  }

  static void save(const QPixmap& shot, const QString& name) {
    QDir().mkpath(OVIDEX_BINARY_DIR "/screenshots");
    EXPECT_TRUE(shot.save(QStringLiteral(OVIDEX_BINARY_DIR "/screenshots/theme-%1.png").arg(name)));
  }

  void saveScreenshot(const QString& name) const {
    // The tool bar's refresh is run directly, rather than waiting for its timer, so the screenshot
    // shows it up to date.
    m_frame->m_wndToolBar->OnTimer(COvidexToolBar::kRefreshTimer);
    save(m_frame->grab(), name);
  }
};

TEST_F(Themes, EachThemePaintsItsBarsAndIsStoredAndChecked) {
  for (const ThemeRow& row : kThemes) {
    SCOPED_TRACE(row.name);
    const QString name = QString::fromUtf8(row.name);
    // Each row first goes through the dark command, so the row's theme is applied over a known
    // state.
    m_frame->OnCommand(kThemeIds[0]);  // start from another theme each time
    m_frame->ApplyTheme(name);
    QCoreApplication::processEvents();
    EXPECT_EQ(menuBarColor(), row.menuBack);
    EXPECT_EQ(hoveredItemColor(), row.menuHot);
    EXPECT_EQ(toolBarColor(), row.toolBack);
    const auto activity = activityColors();
    EXPECT_EQ(activity[0], row.activityBack);
    EXPECT_EQ(activity[1], row.activityActive);
    EXPECT_EQ(activity[2], row.activityMarker);
    EXPECT_EQ(m_app->m_strTheme, name);
    EXPECT_EQ(settings().readString("Theme"), name.toStdString());
    EXPECT_EQ(checkedTheme(), row.checked);
    const auto* manager = qobject_cast<CDarkVisualManager*>(QApplication::style());
    EXPECT_EQ(manager != nullptr, row.darkManager);
    if (manager != nullptr) {
      EXPECT_EQ(manager->m_clrMenuBar, row.menuBack);
    }
    // Screenshots are saved only for the named themes, not for the two names with no item.
    if (row.checked != 0) saveScreenshot(name);
  }
}

TEST_F(Themes, CommandsApplyTheirTheme) {
  const std::pair<UINT, const char*> commands[] = {
      {ID_THEME_BLUE, "blue"},     {ID_THEME_SILVER, "silver"},   {ID_THEME_AQUA, "aqua"},
      {ID_THEME_VS2010, "vs2010"}, {ID_THEME_CLASSIC, "classic"}, {ID_THEME_DARK, "dark"}};
  // Each command stores its theme's name in lower case, "classic" included, and checks its own
  // item.
  for (const auto& [id, name] : commands) {
    m_frame->OnCommand(id);
    EXPECT_EQ(m_app->m_strTheme, name);
    EXPECT_EQ(checkedTheme(), id);
  }
}

// Start-up applies the theme twice: a style of the same kind is kept, so no
// widget is restyled again.
TEST_F(Themes, AThemeOfTheRunningManagerKeepsTheStyle) {
  m_frame->ApplyTheme(QStringLiteral("blue"));
  // QPointer becomes null when the style it tracks is deleted. This shows whether a later theme
  // replaced the style or kept it.
  const QPointer<QStyle> dark = QApplication::style();
  m_frame->ApplyTheme(QStringLiteral("silver"));
  EXPECT_EQ(QApplication::style(), dark.data());
  m_frame->ApplyTheme(QStringLiteral("vs2010"));
  // vs2010 does not use the dark manager, so the manager is replaced and deleted.
  EXPECT_TRUE(dark.isNull());
  const QPointer<QStyle> fusion = QApplication::style();
  EXPECT_EQ(qobject_cast<CDarkVisualManager*>(fusion.data()), nullptr);
  m_frame->ApplyTheme(QStringLiteral("classic"));
  // classic keeps the style vs2010 installed.
  EXPECT_EQ(QApplication::style(), fusion.data());
  m_frame->ApplyTheme(QStringLiteral("dark"));
  EXPECT_NE(qobject_cast<CDarkVisualManager*>(QApplication::style()), nullptr);
}

TEST_F(Themes, ClassicTakesTheSystemColoursAsTheyAreWhenApplied) {
  const QPalette before = QGuiApplication::palette();
  QPalette system = before;
  // Colours unlikely to be any theme's own, so the checks can only pass if classic read them from
  // the palette.
  system.setColor(QPalette::Button, QColor(201, 202, 203));
  system.setColor(QPalette::Highlight, QColor(11, 12, 130));
  QApplication::setPalette(system);
  m_frame->ApplyTheme(QStringLiteral("classic"));
  QCoreApplication::processEvents();
  EXPECT_EQ(menuBarColor(), QColor(201, 202, 203));
  EXPECT_EQ(hoveredItemColor(), QColor(11, 12, 130));
  EXPECT_EQ(activityColors()[0], QColor(201, 202, 203));
  // The tool bar keeps this fixed light colour under classic, whatever the palette says.
  EXPECT_EQ(toolBarColor(), QColor(248, 249, 250));
  EXPECT_EQ(checkedTheme(), ID_THEME_CLASSIC);
  EXPECT_EQ(qobject_cast<CDarkVisualManager*>(QApplication::style()), nullptr);
  saveScreenshot(QStringLiteral("classic"));
  // Puts the palette back so later tests see the one they started with.
  QApplication::setPalette(before);
}

TEST_F(Themes, PopupMenusTakeTheThemesColours) {
  m_frame->ApplyTheme(QStringLiteral("blue"));
  QMenu* file = menuBar()->actions().first()->menu();
  // The popup takes blue's bar colour as its window colour and blue's hot colour as its highlight.
  EXPECT_EQ(file->palette().color(QPalette::Window), QColor(31, 78, 121));
  EXPECT_EQ(file->palette().color(QPalette::Highlight), QColor(50, 100, 160));
  // The open popup with its first item selected, and the bar above it.
  menuBar()->setActiveAction(menuBar()->actions().first());
  // The popup must be on screen before its selected item can be grabbed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file, testsupport::kStateWaitMs));
  file->setActiveAction(file->actions().first());
  save(file->grab(), QStringLiteral("blue-menu"));
  save(menuBar()->grab(), QStringLiteral("blue-menubar-open"));
  file->close();
  m_frame->ApplyTheme(QStringLiteral("classic"));
  // Under classic, the popup follows the application's palette again.
  EXPECT_EQ(file->palette().color(QPalette::Window),
            QGuiApplication::palette().color(QPalette::Window));
}

TEST_F(Themes, OpenPopupKeepsItsItemHot) {
  QAction* file = menuBar()->actions().first();
  menuBar()->setActiveAction(file);
  // The item whose popup is open counts as hot even though the mouse is not over it; the last item
  // does not.
  EXPECT_TRUE(menuBar()->IsHot(file));
  EXPECT_FALSE(menuBar()->IsHot(menuBar()->actions().last()));
  file->menu()->close();
}

TEST_F(Themes, MenuBarIsAtLeast40HighAndItsItems24Wider) {
  // A small and a large font: the small one tests the 40-pixel floor, the large one that the bar
  // grows with the text.
  for (const int points : {6, 20}) {
    SCOPED_TRACE(points);
    QFont font = menuBar()->font();
    font.setPointSize(points);
    menuBar()->setFont(font);
    QCoreApplication::processEvents();
    EXPECT_GE(menuBar()->height(), CDarkMenuBar::kMinHeight);
    EXPECT_GE(menuBar()->height(), QFontMetrics(font).height());

    QMenuBar plain;
    plain.setFont(font);
    for (QAction* popup : menuBar()->actions()) plain.addMenu(popup->text());
    // A plain QMenuBar with the same titles and font, given the frame's width, so its item widths
    // can be compared with ours.
    plain.resize(m_frame->width(), 60);
    const QList<QAction*> ours = menuBar()->actions();
    const QList<QAction*> theirs = plain.actions();
    ASSERT_EQ(ours.size(), theirs.size());
    int previousRight = -1;
    for (qsizetype i = 0; i < ours.size(); ++i) {
      const QRect item = menuBar()->actionGeometry(ours[i]);
      EXPECT_EQ(item.width(), plain.actionGeometry(theirs[i]).width() + 24) << i;
      // The items touch each other.
      if (previousRight >= 0) {
        // QRect::right() is left + width − 1, so touching items start one pixel after the previous
        // right edge.
        EXPECT_EQ(item.left(), previousRight + 1) << i;
      }
      previousRight = item.right();
    }
  }
}

}  // namespace
