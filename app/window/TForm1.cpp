#include "TForm1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "DistanceText.h"
#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSystem.h"
#include "IconPainter.h"
#include "JobReport.h"
#include "JobSummary.h"
#include "OgrModuleLoader.h"
#include "OgrRules.h"
#include "ParallelSmoothing.h"
#include "PrepareSmoothingOutput.h"
#include "SmoothingStopped.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_ViewerWnd.h"
#include "UserDialogs.h"
#include "WindowHost.h"

namespace curvista {

namespace {

// How the layer chosen for smoothing is drawn, whatever its format: grey
// fill, dark outline, under the result's own style (StyleSmoothingOutput).
void styleInput(TGIS_Params& params) {
  params.Marker.Style = TGIS_MarkerStyle::Cross;
  params.Marker.Color = 10;
  params.Line.Color = 10;
  params.Area.Color = 0xF0F0F0;
  params.Area.OutlineColor = 10;
}

const QString formCaption = QStringLiteral("TESSARO - Curvista 2.0.1 2011-09-21");

const QString chooseLayerHint = QString::fromUtf8(
    "Wskazuje warstwę, która będzie wygładzana.\n"
    "Wynik wygładzania zostanie zapisany w warstwie o innej nazwie\n"
    "Topologia warstwy nie zostanie zachowana (np poligony które\n"
    "leżały bardzo blisko siebie, mogą na siebie zachodzić).\n"
    "Program automatycznie rozpoznaje typ obiektów na warstwie\n"
    "i dostosowuje do tego sposób działania.");

const QString coverageHint = QString::fromUtf8(
    "Poligony sąsiadujące ze sobą zachowają wspólne granice:\n"
    "każda wspólna granica jest wygładzana raz, dla obu sąsiadów,\n"
    "więc między nimi nie powstaną szczeliny ani nakładania.\n"
    "Linie zachowają połączenia: koniec linii na innej linii\n"
    "pozostaje na niej, a wspólne odcinki są wygładzane raz.");

const QString measuresHint = QString::fromUtf8(
    "Warstwy z wysokościami (Z) lub miarami (M) zachowają je:\n"
    "każdy nowy węzeł dostaje Z i M obliczone tak jak jego X i Y.\n"
    "Bez zaznaczenia wynik jest dwuwymiarowy.");

const QString attributesHint = QString::fromUtf8(
    "Wygładzone obiekty zachowają wartości atrybutów obiektów\n"
    "wejściowych. Bez zaznaczenia warstwa wygładzona ma pola\n"
    "warstwy wejściowej z pustymi wartościami.");

// The share of the gauge the smoothing takes; the final write takes the
// rest. The window writes each shape as it is made, so the final write only
// completes the files, puts them on the disk and renames them: on a
// generated layer of 5M vertices at degree 3 (40M out) that took 0.85 s of
// a 3.3 s run.
constexpr double smoothingShare = 0.75;

const QString degreeHint = QString::fromUtf8(
    "Określa stopień wygładzenia. Przy poszczególnych \n"
    "stopniach warstwa wygładzona będzie zawierała :\n"
    "  1 - około 2 x więcej węzłów\n"
    "  2 - około 4 x więcej węzłów\n"
    "  3 - około 8 x więcej węzłów\n"
    "niż warstwa wejściowa. \n"
    "Im większy stopień wygładzania, tym dłuższy czas pracy.");

const QString aboutHint = QString::fromUtf8(
    "Aplikacja służy do wygładzania linii oraz krawędzi poligonów.\n"
    "Wygładzanie polega na przesuwaniu istniejących węzłów\n"
    "oraz wstawianiu nowych, w ten sposób, aby uzyskać bardziej\n"
    "płynny przebieg linii lub granicy poligonu. Im wyższy stopień\n"
    "wygładzania, tym więcej będzie wstawionych węzłów. Wynik\n"
    "wygładzania zapisywany jest jest na osobnej warstwie. Więcej\n"
    "informacji znajduje się w 'chmurkach' obok odpowiednich kontrolek.\n"
    "Obecnie aplikacja pracuje wyłącznie na plikach ArcView Shapefile");

const QString outputNameHint = QString::fromUtf8(
    "Pozwala zmienić podpowiadaną przez program nazwę\n"
    "warstwy wygładzonej, na wybraną przez użytkownika.");

// In milliseconds, so 100 seconds.
constexpr int hintHideMs = 100000;

// Hints come up at once and stay long enough to read the longer texts.
class HintStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Two tooltip delays are answered here and every other hint goes to the wrapped style, so the
  // look of the controls does not change.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) {
      return 1;
    }
    if (hint == SH_ToolTip_FallAsleepDelay) {
      return hintHideMs;
    }
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

QFrame* makePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(1);
  return panel;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

// No layout manages these labels, so each one is fitted to its text here; a text set later needs
// the same step, which setLabel4 does.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(place);
  label->adjustSize();
  return label;
}

// Without an explicit duration Qt derives the time on screen from the length of the text.
void setHint(QWidget* widget, const QString& hint) {
  widget->setToolTip(hint);
  widget->setToolTipDuration(hintHideMs);
}

}  // namespace

TForm1::TForm1(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(formCaption);
  // The layout is drawn in pixels for an 11-pixel sans-serif face.
  QFont face(QStringLiteral("DejaVu Sans"));
  face.setStyleHint(QFont::SansSerif);
  face.setPixelSize(11);
  setFont(face);
  setFixedSize(806, 573);

  Panel3 = makePanel(this, "Panel3");
  Panel3->setGeometry(0, 573 - 61, 806, 61);
  Panel1 = makePanel(this, "Panel1");
  Panel1->setGeometry(0, 0, 185, 573 - 61);
  Panel2 = makePanel(this, "Panel2");
  Panel2->setGeometry(185, 0, 806 - 185, 573 - 61);

  GIS = new TGIS_ViewerWnd(Panel2);
  GIS->setObjectName(QStringLiteral("GIS"));
  GIS->setGeometry(1, 1, 619, 510);

  buildPanel1();
  buildPanel3();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(666);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);

  // A long write serves events through the same pump as the job, and a
  // close request stops it like Esc does; so does an Esc pressed before the
  // write began.
  GIS->SetBusyPump([this] {
    followWrite();
    QCoreApplication::processEvents();
    if (closeRequested_ || stopRequested_) {
      GIS->InterruptBusy();
    }
  });

  // Tab order within the command panel, then the map view, then the output strip.
  setTabOrder(RadioGroup1Item(0), Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, ToolButton1);
  setTabOrder(ToolButton1, ToolButton2);
  setTabOrder(ToolButton2, ToolButton3);
  setTabOrder(ToolButton3, ToolButton4);
  setTabOrder(ToolButton4, ToolButton5);
  setTabOrder(ToolButton5, BitBtn3);
  setTabOrder(BitBtn3, Button4);
  setTabOrder(Button4, BitBtn6);
  setTabOrder(BitBtn6, GIS);
  setTabOrder(GIS, Button3);
  setTabOrder(Button3, BitBtn4);
  // Last, so that the tab chain of the original controls stays as it was.
  setTabOrder(BitBtn4, CheckBox1);
  setTabOrder(CheckBox1, CheckBox2);
  setTabOrder(CheckBox2, CheckBox3);

  // Centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    move(desk.center() - QPoint(width() / 2, height() / 2));
  }

  // Every core smooths; the output is the same for any count, and the
  // event pump, gauge and stop behave as with one.
  Job.Threads = DefaultSmoothingThreads();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildPanel1() {
  ToolBar1 = new QToolBar(Panel1);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setGeometry(1, 1, 183, 29);
  ToolBar1->setIconSize(QSize(20, 20));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  const struct {
    QToolButton** button;
    const char* name;
    QPixmap icon;
    void (TForm1::*click)();
  } tools[] = {
      {&ToolButton1, "ToolButton1", IconPainter::FullExtent(), &TForm1::ToolButton1Click},
      {&ToolButton2, "ToolButton2", IconPainter::PanHand(), &TForm1::ToolButton2Click},
      {&ToolButton3, "ToolButton3", IconPainter::Zoom(), &TForm1::ToolButton3Click},
      {&ToolButton4, "ToolButton4", IconPainter::ZoomIn(), &TForm1::ToolButton4Click},
      {&ToolButton5, "ToolButton5", IconPainter::ZoomOut(), &TForm1::ToolButton5Click},
  };
  for (const auto& tool : tools) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(tool.name));
    button->setIcon(QIcon(tool.icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::TabFocus);
    ToolBar1->addWidget(button);
    connect(button, &QToolButton::clicked, this, tool.click);
    *tool.button = button;
  }
  // The three mode tools show which mode the view is in; zoom in and out
  // are one-off commands (they leave the view in zoom mode).
  for (QToolButton* mode : {ToolButton1, ToolButton2, ToolButton3}) {
    mode->setCheckable(true);
  }
  showViewMode();

  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(6, 36, 100, 77);
  Image1->setPixmap(IconPainter::Emblem(100, 77));

  BitBtn6 = makeButton(Panel1, "BitBtn6", QStringLiteral("O programie"), QRect(8, 119, 98, 25));
  BitBtn6->setIcon(QIcon(IconPainter::InfoGlyph()));
  setHint(BitBtn6, aboutHint);

  BitBtn3 = makeButton(Panel1, "BitBtn3", QString(), QRect(154, 144, 25, 25));
  BitBtn3->setIcon(QIcon(IconPainter::QuestionGlyph()));
  setHint(BitBtn3, degreeHint);

  RadioGroup1 = new QGroupBox(QString::fromUtf8("stopień wygładzenia"), Panel1);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setGeometry(8, 168, 171, 105);
  auto* radioLayout = new QVBoxLayout(RadioGroup1);
  radioLayout->setContentsMargins(8, 4, 8, 4);
  auto* radioButtons = new QButtonGroup(RadioGroup1);
  for (int i = 0; i < 3; ++i) {
    radioItems_[i] = new QRadioButton(RadioGroup1);
    radioItems_[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    radioButtons->addButton(radioItems_[i], i);
    radioLayout->addWidget(radioItems_[i]);
    // Items get their text when the window is created; until then they are hidden.
    radioItems_[i]->hide();
  }

  Button1 =
      makeButton(Panel1, "Button1", QString::fromUtf8("Wskaż warstwę"), QRect(8, 279, 171, 25));
  setHint(Button1, chooseLayerHint);

  // In the free space between the input choice and the start button.
  const struct {
    QCheckBox** box;
    const char* name;
    const char* text;
    const QString& hint;
  } options[] = {
      {&CheckBox1, "CheckBox1", "zachowaj wspólne granice", coverageHint},
      {&CheckBox2, "CheckBox2", "zachowaj Z i M", measuresHint},
      {&CheckBox3, "CheckBox3", "zachowaj atrybuty", attributesHint},
  };
  int top = 309;
  for (const auto& option : options) {
    auto* box = new QCheckBox(QString::fromUtf8(option.text), Panel1);
    box->setObjectName(QString::fromLatin1(option.name));
    box->setGeometry(8, top, 171, 17);
    box->setChecked(false);
    setHint(box, option.hint);
    *option.box = box;
    top += 23;
  }

  Button2 = makeButton(Panel1, "Button2", QString::fromUtf8("Rozpocznij wygładzanie"),
                       QRect(6, 377, 173, 25));
  setHint(Button2, QStringLiteral("Uruchamia procedurę wygładzania"));
  Button2->setEnabled(false);

  Label2 = makeLabel(Panel1, "Label2", QString::fromUtf8("Postęp bieżący"), QPoint(8, 416));

  Gauge1 = new QProgressBar(Panel1);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(6, 435, 173, 17);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setAlignment(Qt::AlignCenter);

  // In the free space between the gauge and the end button.
  Label6 = makeLabel(Panel1, "Label6", QString::fromUtf8("maks. odchylenie"), QPoint(8, 459));
  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(112, 456, 67, 21);
  setHint(Edit1, QString::fromUtf8("Największe odchylenie wyniku od wejścia, w jednostkach "
                                   "warstwy; odcinki, które odeszłyby dalej, są wygładzane "
                                   "słabiej. Puste: bez ograniczenia"));

  Button4 = makeButton(Panel1, "Button4", QString::fromUtf8("Zakończ"), QRect(8, 481, 171, 25));
  setHint(Button4, QString::fromUtf8("Kończy pracę aplikacji"));
}

void TForm1::buildPanel3() {
  Label1 = makeLabel(Panel3, "Label1",
                     QString::fromUtf8("Warstwa wygładzona będzie zapisana jako:"), QPoint(8, 16));
  Label4 = makeLabel(Panel3, "Label4", QString(), QPoint(8, 40));
  QFont bold = Label4->font();
  bold.setBold(true);
  Label4->setFont(bold);

  Button3 = makeButton(Panel3, "Button3", QStringLiteral("..."), QRect(248, 8, 25, 21));
  Button3->setEnabled(false);

  BitBtn4 = makeButton(Panel3, "BitBtn4", QString(), QRect(280, 8, 25, 21));
  BitBtn4->setIcon(QIcon(IconPainter::QuestionGlyph()));
  setHint(BitBtn4, outputNameHint);

  // Right of the output name's buttons, above the name itself.
  Label5 = new QLabel(Panel3);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setGeometry(312, 3, 490, 35);
  Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label5->setWordWrap(true);

  // Below the figures, at the strip's right end: free space.
  Button5 =
      makeButton(Panel3, "Button5", QString::fromUtf8("Zapisz raport…"), QRect(700, 38, 100, 21));
  setHint(Button5, QString::fromUtf8("Zapisuje raport obiektów naprawionych lub pominiętych "
                                     "w ostatnim wygładzaniu (.csv, albo .gpkg z geometrią "
                                     "obiektów wejściowych)"));
  Button5->hide();
}

// Gives null for an index outside 0 to 2, which lets SetRadioGroup1ItemIndex ignore such an index
// and keep the current choice.
QRadioButton* TForm1::RadioGroup1Item(int index) const {
  return index >= 0 && index < 3 ? radioItems_[index] : nullptr;
}

// Gives -1 when no item is checked. FormCreate checks one, and radio buttons that exclude each
// other keep one checked from then on.
int TForm1::RadioGroup1ItemIndex() const {
  for (int i = 0; i < 3; ++i) {
    if (radioItems_[i]->isChecked()) {
      return i;
    }
  }
  return -1;
}

void TForm1::SetRadioGroup1ItemIndex(int index) {
  if (QRadioButton* item = RadioGroup1Item(index)) {
    item->setChecked(true);
  }
}

void TForm1::setLabel4(const QString& text) {
  Label4->setText(text);
  Label4->adjustSize();
}

void TForm1::FormCreate() {
  // The style belongs to the whole application, so a second window must not wrap it again.
  if (!dynamic_cast<HintStyle*>(QApplication::style())) {
    // Passing the name makes the proxy create a base style of its own. Handing it the running
    // style would share an object that setStyle may delete while replacing it.
    QApplication::setStyle(new HintStyle(QApplication::style()->name()));
  }
  // Tooltips have one palette for the whole application, so this reaches every hint and not just
  // this window's.
  QPalette hintPalette = QToolTip::palette();
  hintPalette.setColor(QPalette::ToolTipBase, Qt::yellow);
  hintPalette.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(hintPalette);

  const char* items[] = {"1 - mały", "2 - średni", "3 - duży"};
  for (int i = 0; i < 3; ++i) {
    radioItems_[i]->setText(QString::fromUtf8(items[i]));
    radioItems_[i]->show();
  }
  // Index 1 is the middle item, so a run uses degree 2 unless the user picks another.
  SetRadioGroup1ItemIndex(1);
  captionScratch_.clear();
}

void TForm1::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(this, text);
}

void TForm1::removeLayer(TGIS_LayerSHP*& layer) {
  TGIS_LayerVector* shown = layer;
  removeLayer(shown);
  layer = nullptr;
}

void TForm1::removeLayer(TGIS_LayerVector*& layer) {
  if (!layer) {
    return;
  }
  for (const auto& shown : GIS->Items()) {
    if (shown.get() == layer) {
      try {
        GIS->Delete(layer->Name());
      } catch (const std::exception&) {
        // Nothing to undo: the layer is gone either way for the window.
      }
      break;
    }
  }
  layer = nullptr;
}

// Cancelling the dialog leaves the current input, output name and map as they were.
void TForm1::Button1Click() {
  const std::optional<std::string> chosen = dialogs_.OpenLayer(this);
  if (!chosen) {
    return;
  }
  OpenInput(*chosen);
}

void TForm1::clearInput(const std::string& path) {
  Job.InputPath = path;
  Button5->hide();
  Job.Report = nullptr;
  report_.reset();
  setLabel4(QString());
  Button2->setEnabled(false);
  removeLayer(Job.InputLayer);
  removeLayer(Job.OutputLayer);
  removeLayer(sourceView_);
  removeLayer(resultView_);
  sourceLayer_.clear();
  Job.LayerKind = SmoothingJob::KindNone;
}

const OgrModule& TForm1::gdalModule() {
  std::string error;
  const OgrModule* module = OgrModule::Load(error);
  if (module == nullptr) throw std::runtime_error(error);
  return *module;
}

void TForm1::OpenInput(const std::string& path) {
  if (jobRunning_) {
    return;
  }
  // A file of another format is read through GDAL, which says why it
  // cannot be (a path without an extension stays with the storage, as
  // always).
  const std::string name = JobFileNamePart(path);
  if (name.find('.') != std::string::npos && OgrNeedsGdal(path)) {
    openThroughGdal(path);
    return;
  }
  clearInput(path);

  // The user is told why a layer cannot be opened: the storage's cause.
  const std::string notOpened = GisMessageText(GisMessage::GIS_RS_ERR_LAYERNOTOPENED);
  try {
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->SetName(name);
    layer->SetPath(path);
    // Drawn once it is styled (or removed, when it is refused).
    Job.InputLayer = static_cast<TGIS_LayerSHP*>(&GIS->Add(std::move(layer)));
  } catch (const std::exception& e) {
    Job.InputLayer = nullptr;
    GIS->Update();
    ShowMessage(notOpened + ": " + e.what());
    return;
  }
  Button3->setEnabled(true);

  Job.LayerKind = JobLayerKind(Job.InputLayer->DefaultShapeType());
  if (Job.LayerKind == SmoothingJob::KindNone) {
    removeLayer(Job.InputLayer);
    GIS->Update();
    ShowMessage(FormatGisMessage(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, name));
    return;
  }

  styleInput(Job.InputLayer->Params());
  GIS->FullExtentZoom();
  Button2->setEnabled(true);

  Job.SetInput(path, Job.InputLayer);
  setLabel4(QString::fromStdString(Job.OutputPath));
}

void TForm1::openThroughGdal(const std::string& path) {
  const std::string notOpened = GisMessageText(GisMessage::GIS_RS_ERR_LAYERNOTOPENED);
  const std::string name = JobFileNamePart(path);
  auto refuse = [&](const std::string& text) {
    clearInput(path);
    GIS->Update();
    ShowMessage(text);
  };
  std::vector<OgrLayerInfo> layers;
  try {
    layers = gdalModule().ListLayers(path);
  } catch (const std::exception& e) {
    refuse(notOpened + ": " + e.what());
    return;
  }
  if (layers.empty()) {
    refuse(FormatGisMessage(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, name));
    return;
  }
  size_t picked = 0;
  if (layers.size() > 1) {
    std::vector<LayerChoice> choices;
    for (const OgrLayerInfo& layer : layers)
      choices.push_back(
          LayerChoice{layer.Name, layer.Kind == SmoothingJob::KindLines ? "linie" : "poligony"});
    // A cancelled choice leaves the window as it was.
    const std::optional<size_t> chosen = dialogs_.ChooseLayer(this, path, choices);
    if (!chosen || *chosen >= layers.size()) return;
    picked = *chosen;
  }
  clearInput(path);
  const std::atomic<bool> never{false};
  try {
    Job.InputLayer = nullptr;
    sourceView_ = &GIS->Add(gdalModule().ReadLayer(path, layers[picked].Name, name, never));
  } catch (const std::exception& e) {
    sourceView_ = nullptr;
    GIS->Update();
    ShowMessage(notOpened + ": " + e.what());
    return;
  }
  sourceLayer_ = layers[picked].Name;
  Job.LayerKind = layers[picked].Kind;
  Button3->setEnabled(true);

  styleInput(sourceView_->Params());
  GIS->FullExtentZoom();
  Button2->setEnabled(true);

  // The output in the input's format, beside it.
  Job.OutputPath = OgrProposeOutput(path);
  setLabel4(QString::fromStdString(Job.OutputPath));
}

std::string TForm1::outputRefusal(const std::string& output) const {
  // A shapefile input and a shapefile output (or a name without an
  // extension) keep their own rules.
  const std::string name = JobFileNamePart(output);
  if (sourceLayer_.empty() && (name.find('.') == std::string::npos || !OgrNeedsGdal(output)))
    return JobCheckOutputName(output, Job.InputPath);
  if (output == Job.InputPath) return JobSameNameMessage;
  // Any format GDAL writes; the run checks every file it writes against
  // the input's.
  try {
    std::string why;
    if (gdalModule().OutputDriver(output, "", why).empty()) return JobBadExtensionMessage;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void TForm1::Button3Click() {
  const std::optional<std::string> chosen = dialogs_.SaveLayer(this, Job.OutputPath);
  if (!chosen) {
    return;
  }
  const std::string refusal = outputRefusal(*chosen);
  if (!refusal.empty()) {
    ShowMessage(refusal);
    return;
  }
  setLabel4(QString::fromStdString(*chosen));
  Job.OutputPath = Label4->text().toStdString();
}

void TForm1::setJobControlsEnabled(bool enabled) {
  if (!enabled) {
    Button4->setEnabled(false);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    RadioGroup1->setEnabled(false);
    Button3->setEnabled(false);
    CheckBox1->setEnabled(false);
    CheckBox2->setEnabled(false);
    CheckBox3->setEnabled(false);
    Edit1->setEnabled(false);
  } else {
    Button1->setEnabled(true);
    Button4->setEnabled(true);
    Button3->setEnabled(true);
    RadioGroup1->setEnabled(true);
    CheckBox1->setEnabled(true);
    CheckBox2->setEnabled(true);
    CheckBox3->setEnabled(true);
    Edit1->setEnabled(true);
  }
}

void TForm1::showGauge(double fraction) {
  Gauge1->setRange(0, GaugeSteps);
  Gauge1->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * GaugeSteps));
}

void TForm1::SmoothingGaugeSetup(int min, int max, int position) {
  smoothingBegan_ = true;
  gaugeMin_ = min;
  gaugeMax_ = max;
  gaugePos_ = position;
  showSmoothing();
}

void TForm1::SmoothingGaugeAdvance() {
  ++gaugePos_;
  showSmoothing();
}

void TForm1::showSmoothing() {
  const double span = std::max(gaugeMax_ - gaugeMin_, 1);
  showGauge(smoothingShare * std::clamp((gaugePos_ - gaugeMin_) / span, 0.0, 1.0));
}

void TForm1::ShowJobProgress(double fraction) {
  showGauge(fraction);
}

void TForm1::followWrite() {
  // Writes before the smoothing (the staging files) are not the run's
  // final write.
  if (!jobRunning_ || !smoothingBegan_ || !GIS->IsBusy()) return;
  writeBegan_ = true;
  const int64_t total = GIS->BusyTotal();
  const double done =
      total > 0 ? static_cast<double>(GIS->BusyPosition()) / static_cast<double>(total) : 0.0;
  showGauge(smoothingShare + (1.0 - smoothingShare) * std::clamp(done, 0.0, 1.0));
}

void TForm1::Button2Click() {
  // The controls are disabled during a run, but a queued click must not
  // start a second job inside the first one's event pump.
  if (jobRunning_ || (!Job.InputLayer && !sourceView_)) {
    return;
  }
  // Empty: no bound. A comma is taken for the decimal point, as Polish
  // users write it.
  const QString boundText = Edit1->text().trimmed();
  std::optional<double> bound;
  if (!boundText.isEmpty()) {
    bound = ParseDistanceText(
        QString(boundText).replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
    if (!bound) {
      ShowMessage(FormatGisMessage(GisMessage::GIS_RS_ERR_BADDEVIATION, boundText.toStdString()));
      return;
    }
  }
  jobRunning_ = true;
  stopRequested_ = false;
  smoothingBegan_ = false;
  writeBegan_ = false;
  Label5->clear();
  Button5->hide();
  showGauge(0.0);
  QCoreApplication::processEvents();
  setJobControlsEnabled(false);
  Job.SmoothingDegree = RadioGroup1ItemIndex() + 1;
  Job.Coverage = CheckBox1->isChecked();
  Job.KeepZM = CheckBox2->isChecked();
  Job.KeepAttributes = CheckBox3->isChecked();
  Job.DeviationBound = bound.value_or(0.0);

  std::string failure;
  // Which work a stop ended: the smoothing, or the final write (nothing is
  // written under the output's name before it, nor after a stopped one).
  std::optional<GisMessage> stopped;
  SmoothingJobResult result;
  const auto started = std::chrono::steady_clock::now();
  // The job holds shapes its layers served while it pumps events; the view
  // must not read the layers then.
  GIS->SetLayersLocked(true);
  resultNotShown_.clear();
  // A source or an output in another format goes through GDAL.
  const bool throughGdal = sourceView_ != nullptr || OgrNeedsGdal(Job.OutputPath);
  // The rows of a run through GDAL stay in the module: only our own
  // storage's run keeps a report to offer.
  report_ = throughGdal ? nullptr : std::make_unique<JobReport>(true);
  Job.Report = report_.get();
  try {
    WindowHost host(*this);
    result = throughGdal ? runThroughGdal(host) : Job.Run(host);
  } catch (const SmoothingStopped&) {
    // Esc, a close or the view's stop: the message says which phase it cut.
    stopped = writeBegan_ ? GisMessage::GIS_RS_ERR_JOBINTERRUPTED
                          : GisMessage::GIS_RS_ERR_SMOOTHINGSTOPPED;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  StopCaptionBlinker();
  const bool done = !stopped && failure.empty();
  if (done) showGauge(1.0);
  // The job may have failed before its output joined the view; only a
  // layer the view holds is kept as the output.
  if (Job.OutputLayer) {
    bool shown = false;
    for (const auto& layer : GIS->Items()) {
      shown = shown || layer.get() == Job.OutputLayer;
    }
    if (!shown) {
      Job.OutputLayer = nullptr;
    }
  }
  // A stopped job saved nothing: its output layer holds what the staging
  // files held and must not be drawn as the result.
  if (stopped) {
    removeLayer(Job.OutputLayer);
  }
  GIS->SetLayersLocked(false);
  if (stopped) {
    GIS->Update();
  }

  if (!closeRequested_) {
    // An Esc that came once the output was in place (during the renames or
    // the drawing, when no event was served) is answered now.
    QCoreApplication::processEvents();
    if (stopped) {
      ShowMessage(GisMessageText(*stopped));
    } else if (!failure.empty()) {
      ShowMessage(failure);
    } else {
      std::string summary;
      for (const std::string& line : JobSummaryLines(result, seconds))
        summary += (summary.empty() ? "" : "\n") + line;
      Label5->setText(QString::fromStdString(summary));
      Button5->setVisible(report_ && !report_->Rows().empty());
      ShowMessage((stopRequested_
                       ? FormatGisMessage(GisMessage::GIS_RS_MSG_STOPTOOLATE, Job.OutputPath)
                       : std::string(JobDoneMessage)) +
                  resultNotShown_);
    }
  }
  // An error gives the controls back like a finished run does; the start
  // button waits for a new choice of input either way.
  setJobControlsEnabled(true);
  Gauge1->setValue(0);
  jobRunning_ = false;
  stopRequested_ = false;
  smoothingBegan_ = false;
  writeBegan_ = false;
  if (closeRequested_) {
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

SmoothingJobResult TForm1::runThroughGdal(WindowHost& host) {
  const OgrModule& gdal = gdalModule();
  OgrJobRequest request;
  request.Input = Job.InputPath;
  request.LayerName = sourceLayer_;
  request.Output = Job.OutputPath;
  request.Degree = Job.SmoothingDegree;
  request.Threads = Job.Threads;
  request.KeepAttributes = Job.KeepAttributes;
  // The window replaces an earlier output as it does a shapefile's (the
  // save dialog asked before replacing an existing file); in a GeoPackage
  // only the layer of this name is replaced.
  request.Overwrite = true;
  request.KeepZM = Job.KeepZM;
  request.Coverage = Job.Coverage;
  request.Exact = Job.ExactOutput;
  request.MeasureDeviation = Job.MeasureDeviation;
  request.MaxDeviation = Job.DeviationBound;
  const OgrJobResult done = gdal.Run(request, host, host.ModuleStop());
  // The module's procedures report the vertex limit on curvista-cli's
  // stderr; the window's user is told in a box, as for a shapefile.
  if (done.StoppedAtLimit) ShowMessage(GisMessageText(GisMessage::GIS_RS_ERR_TOOMANYVERTICES));

  // The result as it was written, in the view; the run stands whether or
  // not it can be shown.
  const std::string name = JobFileNamePart(Job.OutputPath);
  try {
    if (OgrNeedsGdal(Job.OutputPath)) {
      const std::atomic<bool> never{false};
      const std::string layer =
          sourceLayer_.empty() ? JobOutputBase(JobFileNamePart(Job.InputPath)) : sourceLayer_;
      resultView_ =
          &GIS->Add(gdal.ReadLayer(Job.OutputPath, layer, name, never, [&host] { host.Serve(); }));
    } else {
      auto output = std::make_unique<TGIS_LayerSHP>();
      output->SetName(name);
      output->SetPath(Job.OutputPath);
      resultView_ = &GIS->Add(std::move(output));
    }
    StyleSmoothingOutput(resultView_->Params(), Job.LayerKind == SmoothingJob::KindLines
                                                    ? SmoothingKind::Lines
                                                    : SmoothingKind::Polygons);
  } catch (const std::exception& e) {
    resultView_ = nullptr;
    resultNotShown_ = std::string("\nWyniku nie można pokazać: ") + e.what();
  }
  GIS->Update();
  GIS->FullExtentZoom();
  return done;
}

void TForm1::Button5Click() {
  if (!report_) return;
  const std::optional<std::string> path =
      dialogs_.SaveLayer(this, JobOutputBase(Job.OutputPath) + "_raport.csv");
  if (!path) return;
  // The dialog asked before replacing a file; the report never goes over
  // the run's own files.
  std::vector<std::string> guard;
  for (const std::string& file : {Job.InputPath, Job.OutputPath}) {
    guard.push_back(file);
    const GisFileSet set(file);
    for (GisSetMember member : GisSetMembers) guard.push_back(set.Name(member));
  }
  try {
    JobCheckReportPath(*path, true, guard, {});
    if (JobReportIsCsv(*path)) {
      JobWriteReportFile(*path, JobReportCsv(*report_), true);
    } else {
      const std::string prj = GisFileSet(Job.InputPath).Name(GisSetMember::Projection);
      const std::string projection =
          GisNameTaken(prj) ? GisReadSmallFile(prj, int64_t{1} << 20) : std::string();
      gdalModule().WriteReport(*path, *report_, true, projection, guard);
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return;
  }
  ShowMessage(JobReportSummaryLine(*path, static_cast<int64_t>(report_->Rows().size())));
}

void TForm1::Button4Click() {
  close();
}

// Outside a run the window closes at once. During one the request is recorded and refused, and
// Button2Click repeats it when the job has ended.
void TForm1::closeEvent(QCloseEvent* event) {
  if (jobRunning_) {
    // The job is below us on the stack: ask it to stop and close when it
    // has unwound.
    closeRequested_ = true;
    GIS->InterruptBusy();
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Esc stops the job in any of its phases: the smoothing at its next event
  // pump, the output's write at its next progress report.
  if (event->key() == Qt::Key_Escape && jobRunning_) {
    // The flag lasts for the rest of the run and is seen by each later pump, while the interrupt
    // is for a write already in progress.
    stopRequested_ = true;
    GIS->InterruptBusy();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Starts with an empty alternate caption, so the first tick blanks the title and the second brings
// it back.
void TForm1::StartCaptionBlinker() {
  alternateCaption_.clear();
  Timer1->start();
}

void TForm1::StopCaptionBlinker() {
  Timer1->stop();
  // Set from the constant, because the last tick may have left the title blank and the real
  // caption in the alternate.
  setWindowTitle(formCaption);
  alternateCaption_.clear();
}

void TForm1::Timer1Timer() {
  // Swaps the title and the alternate through a third string. At 666 ms a tick, the caption is
  // back every 1332 ms.
  captionScratch_ = windowTitle();
  setWindowTitle(alternateCaption_);
  alternateCaption_ = captionScratch_;
  QCoreApplication::processEvents();
}

void TForm1::ToolButton1Click() {
  GIS->SetMode(TGIS_ViewerMode::Select);
  showViewMode();
  // Unlike the other two mode tools this one also moves the view, to the full extent.
  GIS->ZoomToFullExtent();
}

void TForm1::ToolButton2Click() {
  GIS->SetMode(TGIS_ViewerMode::Drag);
  showViewMode();
}

void TForm1::ToolButton3Click() {
  GIS->SetMode(TGIS_ViewerMode::Zoom);
  showViewMode();
}

void TForm1::ToolButton4Click() {
  GIS->SetMode(TGIS_ViewerMode::Zoom);
  showViewMode();
  // Twice the current zoom, so 3 becomes 6; ToolButton5Click halves it again.
  GIS->SetZoom(GIS->Zoom() * 2);
}

void TForm1::ToolButton5Click() {
  GIS->SetMode(TGIS_ViewerMode::Zoom);
  showViewMode();
  GIS->SetZoom(GIS->Zoom() / 2);
}

// Reads the mode back from the view and not from the button clicked, so at most one of the three
// is down. Zooming in or out therefore leaves ToolButton3 down. setChecked does not emit clicked,
// so the click handlers are not entered again.
void TForm1::showViewMode() {
  // Also undoes the toggle of a click on the tool already down.
  ToolButton1->setChecked(GIS->Mode() == TGIS_ViewerMode::Select);
  ToolButton2->setChecked(GIS->Mode() == TGIS_ViewerMode::Drag);
  ToolButton3->setChecked(GIS->Mode() == TGIS_ViewerMode::Zoom);
}

}  // namespace curvista
