/*
 * Checks the two waveform widgets first by numbers and then by pixels. The numeric tests read the
 * geometry that waves() computes from size and settings, so they can check points, widths and
 * colours without rendering. The views differ in where the phase moves: SpeechWaveformView steps
 * it on each drawing, WaveformView on updateWithLevel, so the order of render, update and phase()
 * calls matters in these tests. The later tests count or probe pixels in rendered images, and the
 * last one builds the views from an interface file through the loader.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "assistant/AssistantViewClasses.h"
#include "assistant/CustomPlot.h"
#include "assistant/SpeechWaveformView.h"
#include "assistant/WaveformView.h"
#include "platform/gui/InterfaceLoader.h"

namespace ondrel {
namespace {

// NaN compares false with everything, so a plain comparison against a limit can let it through;
// the tests feed it to setters to see that it gets no further.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Paints the view over `background` and saves it where a person can look.
QImage screenshot(QWidget& view, const QColor& background, const QString& name) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(background);
    // DrawChildren alone leaves out the DrawWindowBackground flag. With it, the widget's own
    // background would cover the fill, and the pixel counts in the Screenshots test would compare
    // against the wrong colour.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QDir().mkpath(ONDREL_TEST_SCREENSHOT_DIR);
    image.save(QString(ONDREL_TEST_SCREENSHOT_DIR) + "/" + name + ".png");
    return image;
}

// --- SpeechWaveformView ------------------------------------------------------

TEST(SpeechWaveformView, WavesFollowTheirTableOfAmplitudesWidthsAndAlphas) {
    SpeechWaveformView view;
    view.resize(100, 50);
    view.setWaveColor(QColor(255, 255, 255, 200));
    const auto waves = view.waves();
    ASSERT_EQ(waves.size(), 6u);
    struct Row {
        double normed;
        double alpha;
        double lineWidth;
    };
    // From row to row the amplitude factor falls by 0.25 and the alpha by 1/9. A negative factor
    // turns the wave over about the centre line.
    const Row table[] = {{0.70, 1.0, 1.5},     {0.45, 0.8889, 0.5},  {0.20, 0.7778, 0.5},
                         {-0.05, 0.6667, 0.5}, {-0.30, 0.5556, 0.5}, {-0.55, 0.4444, 0.5}};
    // Half the height less 1.5, which equals the first wave's line width: 23.5 here.
    const double maxAmplitude = 50 * 0.5 - 1.5;
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& w = waves[i];
        // An ASSERT, since points[50] is indexed further down.
        ASSERT_EQ(w.points.size(), 101u) << "x = 0 … 100 with density 1";
        EXPECT_DOUBLE_EQ(w.points.front().x(), 0.0);
        EXPECT_DOUBLE_EQ(w.points.back().x(), 100.0);
        EXPECT_NEAR(w.points.front().y(), 25.0, 1e-9) << "starts on the centre line";
        EXPECT_NEAR(w.points.back().y(), 25.0, 1e-9)
            << "ends there when width is a multiple of density";
        EXPECT_DOUBLE_EQ(w.lineWidth, table[i].lineWidth);
        EXPECT_NEAR(w.color.alphaF(), 200.0 / 255.0 * table[i].alpha, 0.005);
        // At the middle the envelope is 1: y - centre = sin(π·frequency) · max · normed.
        const double expected =
            std::sin(0.5 * 1.5 * 6.283185307179586) * maxAmplitude * table[i].normed;
        EXPECT_NEAR(w.points[50].y() - 25.0, expected, 1e-6);
    }
}

TEST(SpeechWaveformView, AmplitudeNeverGoesBelowTheIdleAmplitudeOfItsWrite) {
    SpeechWaveformView view;
    // Zero, negative and NaN writes all read back as the floor of 0.01. A stored NaN would fail
    // here, as it equals nothing, not even itself.
    for (const auto& [written, read] : std::vector<std::pair<double, double>>{
             {0.0, 0.01}, {-1.0, 0.01}, {0.01, 0.01}, {kNaN, 0.01}, {0.5, 0.5}}) {
        view.setAmplitude(written);
        EXPECT_DOUBLE_EQ(view.amplitude(), read) << written;
    }
    view.setIdleAmplitude(0.8);
    EXPECT_DOUBLE_EQ(view.amplitude(), 0.5) << "a raised floor waits for the next write";
    view.setAmplitude(0.6);
    EXPECT_DOUBLE_EQ(view.amplitude(), 0.8);
}

TEST(SpeechWaveformView, EveryDrawingStepsThePhaseEvenWithNoWaves) {
    SpeechWaveformView view;
    view.resize(120, 40);
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    view.render(&image);
    // Two drawings at -0.15 each, from 0. The image is left unfilled because its pixels are never
    // looked at.
    EXPECT_NEAR(view.phase(), -0.3, 1e-12);
    view.setNumberOfWaves(0);
    EXPECT_TRUE(view.waves().empty());
    view.render(&image);
    // One more step, for the render alone: the waves() call in between leaves the phase as it was.
    EXPECT_NEAR(view.phase(), -0.45, 1e-12);
    view.drawRect(nullptr);  // no graphics context
    EXPECT_NEAR(view.phase(), -0.6, 1e-12);
}

TEST(SpeechWaveformView, BadSettingsDrawSomethingFiniteOrNothing) {
    SpeechWaveformView view;
    view.resize(100, 50);
    QImage image(view.size(), QImage::Format_ARGB32);
    // These are the steps a simple loop over x can't finish with: 0 never advances, and 1e-12
    // would need about 1e14 points to cross 100 pixels. The limit of 20000 points per wave keeps
    // the loop bounded.
    for (double density : {0.0, -1.0, -200.0, 1e-12, kNaN}) {
        view.setDensity(density);
        for (qint64 waves : {qint64{-3}, qint64{0}, qint64{1}, qint64{1} << 40}) {
            view.setNumberOfWaves(waves);
            for (const auto& w : view.waves()) {
                EXPECT_LE(w.points.size(), 20000u) << density << " " << waves;
            }
            view.render(&image);
        }
    }
    // A negative density walks left from 0 while x stays beyond width + density.
    view.setNumberOfWaves(1);
    view.setDensity(-200);
    ASSERT_EQ(view.waves().size(), 1u);
    // width + density is 100 - 200 = -100. x = 0 lies beyond it and gives a point; the next x,
    // -200, doesn't, so the walk ends.
    EXPECT_EQ(view.waves()[0].points.size(), 1u);
}

// --- WaveformView ----------------------------------------------------------------

TEST(WaveformView, DrawsNumberOfWavesPlusOneWithTheirWidthsAndOneColour) {
    WaveformView view;
    view.resize(100, 60);
    const auto waves = view.waves();
    ASSERT_EQ(waves.size(), 6u);
    // Five waves are set by default and one more is drawn; the factor falls by 0.3 each time.
    const double normed[] = {1.0, 0.7, 0.4, 0.1, -0.2, -0.5};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& w = waves[i];
        ASSERT_EQ(w.points.size(), 21u) << "x = 0, 5, … 100";
        EXPECT_DOUBLE_EQ(w.points[20].x(), 100.0);
        EXPECT_NEAR(w.points.front().y(), 30.0, 1e-9);
        EXPECT_DOUBLE_EQ(w.lineWidth, i == 0 ? 3.0 : 1.0);
        EXPECT_EQ(w.color, QColor(Qt::black));
        // x = 50: envelope 1, sine of π·1.25 in single precision.
        const double s = std::sin(static_cast<float>(0.5 * 6.283185307179586 * 1.25));
        EXPECT_NEAR(w.points[10].y() - 30.0, s * 26.0 * normed[i] * 0.3, 1e-6);
    }
}

TEST(WaveformView, UpdateWithLevelStepsThePhaseAndClampsTheLevel) {
    WaveformView view;
    EXPECT_DOUBLE_EQ(view.amplitude(), 0.3) << "unclamped until the first update";
    for (const auto& [level, read] : std::vector<std::pair<double, double>>{
             {0.5, 0.5}, {0.0, 0.01}, {-1.0, 0.01}, {kNaN, 0.01}}) {
        view.updateWithLevel(level);
        EXPECT_DOUBLE_EQ(view.amplitude(), read) << level;
    }
    // Four updates at -0.15 each, whatever the level was: the NaN one steps the phase too and
    // doesn't spoil it.
    EXPECT_NEAR(view.phase(), -0.6, 1e-12);
    WaveformView fresh;
    for (int i = 0; i < 3; ++i) {
        fresh.updateWithLevel(0.3);
    }
    EXPECT_NEAR(fresh.phase(), -0.45, 1e-12);
}

TEST(WaveformView, DrawingChangesNothingAndBadSettingsNeitherHangNorCrash) {
    WaveformView view;
    view.resize(100, 60);
    QImage first(view.size(), QImage::Format_ARGB32);
    QImage second(view.size(), QImage::Format_ARGB32);
    // Both images need the same defined start, since a new QImage holds uninitialized pixels and
    // the two are compared whole.
    first.fill(Qt::white);
    second.fill(Qt::white);
    view.render(&first);
    view.render(&second);
    EXPECT_EQ(first, second);
    EXPECT_DOUBLE_EQ(view.phase(), 0.0);

    for (double density : {0.0, -5.0, -1000.0, 1e-12}) {
        view.setDensity(density);
        for (qint64 waves : {qint64{-1}, qint64{0}, qint64{2}, qint64{1} << 40}) {
            view.setNumberOfWaves(waves);
            for (const auto& w : view.waves()) {
                EXPECT_LE(w.points.size(), 20000u);
                for (const auto& p : w.points) {
                    ASSERT_TRUE(std::isfinite(p.y())) << density << " " << waves;
                }
            }
            view.render(&first);
        }
    }
    view.setDensity(5);
    view.setNumberOfWaves(0);
    // Count plus one again: 0 still gives a single wave, and it takes -1 to get none.
    EXPECT_EQ(view.waves().size(), 1u);
    view.setNumberOfWaves(-1);
    EXPECT_TRUE(view.waves().empty());
    view.drawRect(nullptr, QRectF(0, 0, 10, 10));
}

// --- how a person sees them, and how an interface file gets them ----------------

TEST(WaveformViews, Screenshots) {
    SpeechWaveformView speech;
    speech.resize(480, 140);
    speech.setAmplitude(0.9);
    const QImage a = screenshot(speech, QColor(40, 44, 52), "SpeechWaveformView");
    WaveformView wave;
    wave.resize(480, 140);
    wave.setWaveColor(QColor(26, 115, 232));
    wave.updateWithLevel(0.8);
    const QImage b = screenshot(wave, Qt::white, "WaveformView");
    auto drawn = [](const QImage& image, const QColor& background) {
        int changed = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The comparison adds 0 or 1, so a faint edge pixel counts as much as a solid one.
                changed += image.pixelColor(x, y) != background;
            }
        }
        return changed;
    };
    // 2000 is about 3% of the 480 · 140 = 67200 pixels, enough to tell real waves from a few stray
    // dots.
    EXPECT_GT(drawn(a, QColor(40, 44, 52)), 2000);
    EXPECT_GT(drawn(b, QColor(Qt::white)), 2000);
    // The count must see the difference: a view with no waves draws nothing.
    WaveformView empty;
    empty.resize(480, 140);
    empty.setNumberOfWaves(-1);
    EXPECT_EQ(drawn(screenshot(empty, Qt::white, "WaveformViewEmpty"), QColor(Qt::white)), 0);
}

// The usual place of a view without a translucent background: inside an opaque
// window. Where no wave is, the window's own background shows.
TEST(WaveformViews, AWaveformViewInAnOpaqueParentLeavesItsBackgroundShowing) {
    const QColor background(246, 247, 249);
    QWidget window;
    window.resize(480, 140);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // The window owns the view and deletes it when it goes out of scope.
    auto* wave = new WaveformView(&window);
    wave->setGeometry(window.rect());
    wave->setWaveColor(QColor(26, 115, 232));
    wave->updateWithLevel(0.8);
    const QImage image = window.grab().toImage();
    QDir().mkpath(ONDREL_TEST_SCREENSHOT_DIR);
    image.save(QString(ONDREL_TEST_SCREENSHOT_DIR) + "/WaveformViewInWindow.png");
    EXPECT_EQ(image.pixelColor(2, 2), background) << "a corner, where no wave goes";
    // The middle is where the envelope peaks. Half the height times the level is 70 · 0.8 = 56, so
    // no wave rises above y = 14, and half of the 3-pixel line still leaves y = 5 clear.
    EXPECT_EQ(image.pixelColor(240, 5), background);
    EXPECT_NE(image.pixelColor(0, 70), background) << "the waves start on the centre line";
}

TEST(WaveformViews, InterfaceFilesPlaceThemByClassNameWithTheirProperties) {
    QTemporaryDir folder;
    QFile file(folder.filePath("Waves.ui"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Waves</class>
 <widget class="QWidget" name="Waves">
  <widget class="SpeechWaveformView" name="speech">
   <property name="frequency"><double>3.0</double></property>
  </widget>
  <widget class="WaveformView" name="wave">
   <property name="density"><double>2.5</double></property>
  </widget>
  <widget class="CustomPlot" name="waveformView"/>
 </widget>
</ui>
)");
    // Closing flushes the text to disk before the loader reads it.
    file.close();
    platform::InterfaceLoader loader(folder.path().toStdString());
    // Must come before load(), which meets these class names in the file and needs to know how to
    // make them.
    registerAssistantViewClasses(loader);
    auto root = loader.load("Waves");
    ASSERT_TRUE(root);
    auto* speech = root->findChild<SpeechWaveformView*>("speech");
    auto* wave = root->findChild<WaveformView*>("wave");
    ASSERT_TRUE(speech);
    ASSERT_TRUE(wave);
    // findChild checks the type as well as the name, so a plain QWidget put in its place would
    // give null.
    EXPECT_TRUE(root->findChild<CustomPlot*>("waveformView"));
    // Neither value is a default: the earlier tests show a frequency of 1.5 and a density of 5, so
    // a match means the file's properties were applied.
    EXPECT_DOUBLE_EQ(speech->frequency(), 3.0);
    EXPECT_DOUBLE_EQ(wave->density(), 2.5);
}

}  // namespace
}  // namespace ondrel
