/*
 * Checks how widget trees are built from interface files and how controllers load them on first
 * use. The loader tests build a tree with load() and then fetch children with bindOutlet(), which
 * fills a QPointer when both the object name and the type fit. The controller tests go through the
 * controllers' own loading, whose folder comes from an environment variable that the fixture sets.
 * The last test needs no files and changes the level of a plain window.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include "platform/gui/Application.h"
#include "platform/gui/InterfaceLoader.h"
#include "platform/gui/ViewController.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WindowController.h"
#include "platform/gui/WindowLevel.h"

namespace ondrel::platform {
namespace {

InterfaceLoader testLoader() {
    // The "/ui" part is joined on by the compiler, so the macro has to expand to a string literal.
    InterfaceLoader loader(ONDREL_TEST_RESOURCE_DIR "/ui");
    loader.registerViewClass("WebView", [](QWidget* parent) { return new WebView(parent); });
    return loader;
}

TEST(InterfaceLoader, MakesRegisteredClassesAsThemselvesAndBindsOutletsByName) {
    auto root = testLoader().load("TestWindow");
    ASSERT_NE(root, nullptr);

    QPointer<WebView> webView;
    QPointer<QLabel> label;
    InterfaceLoader::bindOutlet(root.get(), webView, "webView", "TestWindow");
    InterfaceLoader::bindOutlet(root.get(), label, "titleLabel", "TestWindow");
    EXPECT_NE(webView, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Hello");
}

TEST(InterfaceLoader, UnregisteredClassFallsBackToWhatItExtends) {
    InterfaceLoader loader(ONDREL_TEST_RESOURCE_DIR "/ui");
    auto root = loader.load("TestWindow");
    ASSERT_NE(root, nullptr);
    QPointer<WebView> webView;
    InterfaceLoader::bindOutlet(root.get(), webView, "webView", "TestWindow");
    // With no factory registered, the widget is still made under its object name but is not a
    // WebView. The typed outlet therefore stays null while the lookup as a plain QWidget below
    // succeeds.
    EXPECT_EQ(webView, nullptr);
    EXPECT_NE(root->findChild<QWidget*>("webView"), nullptr);
}

TEST(InterfaceLoader, MissingOrBrokenFilesAndOutletsLeaveThingsEmpty) {
    auto loader = testLoader();
    EXPECT_EQ(loader.load("NoSuchInterface"), nullptr);
    EXPECT_EQ(loader.load("Broken"), nullptr);

    auto root = loader.load("TestWindow");
    QPointer<WebView> wrongType;
    QPointer<QLabel> missing;
    InterfaceLoader::bindOutlet(root.get(), wrongType, "titleLabel", "TestWindow");
    InterfaceLoader::bindOutlet(root.get(), missing, "noSuchOutlet", "TestWindow");
    // A null root is what a failed load() returns, so binding against it has to be harmless and
    // leave the outlet null.
    InterfaceLoader::bindOutlet<QLabel>(nullptr, missing, "titleLabel", "TestWindow");
    EXPECT_EQ(wrongType, nullptr);
    EXPECT_EQ(missing, nullptr);
}

// Controllers load through the application's loader, from the bundle's folder;
// here that is the test's own folder.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ONDREL_RESOURCE_DIR", ONDREL_TEST_RESOURCE_DIR); }
    // The environment belongs to the whole process, so the folder is taken out again before other
    // tests run.
    void TearDown() override { qunsetenv("ONDREL_RESOURCE_DIR"); }
};
const std::string kTestWindow = "TestWindow";

class CountingWindowController final : public WindowController {
public:
    explicit CountingWindowController(std::string name) : WindowController(std::move(name)) {}
    int outletsBound = 0;
    int didLoad = 0;
    QPointer<QLabel> titleLabel;

protected:
    void bindOutlets() override {
        ++outletsBound;
        bindOutlet(titleLabel, "titleLabel");
    }
    void windowDidLoad() override {
        ++didLoad;
        // Runs in the middle of loading. A count of 0 here would mean the hooks ran in the wrong
        // order, and 2 that the outlets were bound twice.
        EXPECT_EQ(outletsBound, 1) << "outlets are bound before windowDidLoad";
    }
};

TEST_F(ControllerTest, WindowControllerLoadsOnFirstUseOnceAndShowsHidesTheSameWindow) {
    CountingWindowController controller(kTestWindow);
    EXPECT_FALSE(controller.isWindowLoaded());
    EXPECT_EQ(controller.didLoad, 0);

    controller.showWindow();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(controller.titleLabel, nullptr);

    // Closing hides the window without deleting it, so the pointer taken above stays valid and the
    // next showWindow() brings back the same widget without loading again.
    controller.close();
    EXPECT_FALSE(window->isVisible());
    controller.showWindow();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.didLoad, 1);
    EXPECT_EQ(controller.outletsBound, 1);
}

TEST_F(ControllerTest, WindowControllerMissingInterfaceFileLeavesNoWindowAndNoCrash) {
    CountingWindowController controller("NoSuchInterface");
    controller.showWindow();
    controller.close();
    EXPECT_EQ(controller.window(), nullptr);
    // windowDidLoad() runs even when the file is missing, so an override has to cope with null
    // outlets. Three calls that need the window add up to one count: a failed load is not tried
    // again.
    EXPECT_EQ(controller.didLoad, 1);
    EXPECT_EQ(controller.titleLabel, nullptr);
}

class CountingViewController final : public ViewController {
public:
    explicit CountingViewController(std::string name) : ViewController(std::move(name)) {}
    int didLoad = 0;

protected:
    void viewDidLoad() override { ++didLoad; }
};

TEST_F(ControllerTest, ViewControllerLoadsItsViewOnceAndSurvivesAContainerDeletingIt) {
    CountingViewController controller(kTestWindow);
    EXPECT_FALSE(controller.isViewLoaded());
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.didLoad, 1);

    auto container = std::make_unique<QWidget>();
    view->setParent(container.get());
    // Deleting a QWidget deletes its children, so the view goes with the container. The controller
    // must then report null, neither a dangling pointer nor a newly loaded view.
    container.reset();
    EXPECT_EQ(controller.view(), nullptr);
}

TEST(WindowLevel, RaisedLevelsStayOnTopAndKeepAShownWindowShown) {
    QWidget window;
    window.show();
    // Normal comes last so that the loop also sees the stay-on-top hint being taken off again.
    for (WindowLevel level : {WindowLevel::floating, WindowLevel::maximum, WindowLevel::normal}) {
        setWindowLevel(window, level);
        EXPECT_EQ(windowLevel(window), level);
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                  level != WindowLevel::normal);
        // QWidget::setWindowFlags() hides a shown widget, so this catches a level change that
        // leaves the window hidden.
        EXPECT_TRUE(window.isVisible());
    }
}

}  // namespace
}  // namespace ondrel::platform
