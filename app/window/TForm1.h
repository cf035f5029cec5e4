#pragma once
// The main window: the command panel, the map view and the output strip,
// with the handlers that choose the input and output and run one smoothing
// job. Owns its controls (as Qt children); the dialogs object is borrowed
// and must outlive the window.

#include <QWidget>
#include <memory>
#include <string>

#include "SmoothingJob.h"

class QFrame;
class QCheckBox;
class QLineEdit;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace curvista {

class JobReport;
class OgrModule;
class TGIS_LayerVector;
class TGIS_ViewerWnd;
class UserDialogs;
class WindowHost;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(UserDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, under the names the rest of the program and the tests use.
  QFrame* Panel1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QToolButton* ToolButton3 = nullptr;
  QToolButton* ToolButton4 = nullptr;
  QToolButton* ToolButton5 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* BitBtn6 = nullptr;
  QPushButton* BitBtn3 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  // Unchecked: every ring is smoothed on its own, as always.
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  // Unchecked: the output has the input's fields with empty values.
  QCheckBox* CheckBox3 = nullptr;
  // "maks. odchylenie": empty, no bound on how far the result may move;
  // a distance in the layer's units, none of it further from its input.
  QLabel* Label6 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label2 = nullptr;
  QProgressBar* Gauge1 = nullptr;
  QPushButton* Button4 = nullptr;
  QFrame* Panel2 = nullptr;
  TGIS_ViewerWnd* GIS = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* BitBtn4 = nullptr;
  // The last finished run's figures, in the output strip's free space.
  QLabel* Label5 = nullptr;
  // "Zapisz raport…": shown after a run that mended or left out a feature;
  // saves that run's report (JobReport.h) where the user chooses.
  QPushButton* Button5 = nullptr;
  QTimer* Timer1 = nullptr;

  // The radio group's items and its selection (-1 when none is selected).
  QRadioButton* RadioGroup1Item(int index) const;
  int RadioGroup1ItemIndex() const;
  void SetRadioGroup1ItemIndex(int index);

  // The job state shared with the smoothing run.
  SmoothingJob Job;

  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Timer1Timer();
  void ToolButton1Click();
  void ToolButton2Click();
  void ToolButton3Click();
  void ToolButton4Click();
  void ToolButton5Click();

  // Opens `path` as the input layer, as a choice in the open dialog would.
  void OpenInput(const std::string& path);
  void ShowMessage(const std::string& text);
  // The gauge during a run: one sweep from 0 to 100 % over the smoothing
  // (its shapes) and the final write (its progress reports), the part of
  // each measured on large layers.
  static constexpr int GaugeSteps = 1000;
  void SmoothingGaugeSetup(int min, int max, int position);
  void SmoothingGaugeAdvance();
  // The gauge during a run through the GDAL module, which reports the
  // share of the whole run done.
  void ShowJobProgress(double fraction);
  void StartCaptionBlinker();
  // Stops the blinker and puts the caption back, whatever the last tick left.
  void StopCaptionBlinker();

  bool JobRunning() const { return jobRunning_; }
  // The window was asked to close while a job ran; the job stops at its
  // next event pump and the window closes after it.
  bool CloseRequested() const { return closeRequested_; }
  // Esc was pressed while a job ran; the job stops as for a close, but the
  // window stays.
  bool StopRequested() const { return stopRequested_; }

  // The input read through GDAL (a format other than shapefile): the layer
  // of the source being smoothed, empty for a shapefile input.
  const std::string& SourceLayerName() const { return sourceLayer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildPanel1();
  void buildPanel3();
  void setLabel4(const QString& text);
  void setJobControlsEnabled(bool enabled);
  void showGauge(double fraction);
  void showSmoothing();
  // Shows the final write's progress on the gauge and notes that it began.
  void followWrite();
  // Checks the tool of the view's current mode.
  void showViewMode();
  // Removes the layer from the view when the view still holds it, ignoring
  // errors, and forgets it.
  void removeLayer(TGIS_LayerSHP*& layer);
  void removeLayer(TGIS_LayerVector*& layer);
  // Forgets the input and its result, and clears what shows them.
  void clearInput(const std::string& path);
  // Opens a source of another format through the GDAL module: its layers,
  // the one chosen, read into the view.
  void openThroughGdal(const std::string& path);
  // Runs the job through the GDAL module (a source or an output in another
  // format) and shows its result; throws as Job.Run does.
  SmoothingJobResult runThroughGdal(WindowHost& host);
  // The refusal of a chosen output name, or empty.
  std::string outputRefusal(const std::string& output) const;
  // The module, loaded once; throws with why it cannot be.
  static const OgrModule& gdalModule();

  UserDialogs& dialogs_;
  QRadioButton* radioItems_[3] = {nullptr, nullptr, nullptr};
  // The caption blinker swaps the caption with this one on every tick.
  QString alternateCaption_;
  QString captionScratch_;
  // A source read through GDAL: its chosen layer, whether its geometries
  // carry Z or M, and the view's copies of it and of its result.
  std::string sourceLayer_;
  TGIS_LayerVector* sourceView_ = nullptr;
  TGIS_LayerVector* resultView_ = nullptr;
  // The last run's report, while Button5 offers it.
  std::unique_ptr<JobReport> report_;
  // Why the result, written, could not be shown (shown after the end message).
  std::string resultNotShown_;
  bool jobRunning_ = false;
  bool closeRequested_ = false;
  bool stopRequested_ = false;
  // The run's smoothing has set up the gauge; the final write has begun.
  bool smoothingBegan_ = false;
  bool writeBegan_ = false;
  int gaugeMin_ = 0;
  int gaugeMax_ = 0;
  int gaugePos_ = 0;
};

}  // namespace curvista
