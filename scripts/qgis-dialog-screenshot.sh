#!/bin/sh
# qgis-dialog-screenshot.sh BUILD OUT.png: a picture of the QGIS dialog of
# "Wygładź linie i poligony" on the sample rivers, taken from QGIS under
# Xvfb with the provider of the build tree (README's "From QGIS" shows it).
# QGIS's profile lives in a temporary folder, removed at the end.
set -eu
build=$(cd "$1" && pwd)
out=$2
source=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/curvista-screenshot.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" PYTHONDONTWRITEBYTECODE=1 LANG=pl_PL.UTF-8
export XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/QGIS/QGIS3/profiles/default/QGIS"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[PythonPlugins]\ncurvista=true\n' >"$XDG_DATA_HOME/QGIS/QGIS3/profiles/default/QGIS/QGIS3.ini"
export QGIS_PLUGINPATH="$build/qgis" CURVISTA_CLI="$build/cli/curvista-cli"
export SHOT_OUT="$tmp/dialog.png" SHOT_INPUT="$source/examples/rzeki.shp"

cat >"$tmp/shot.py" <<'PY'
import os

from qgis.core import QgsProject, QgsVectorLayer
from qgis.PyQt.QtCore import Qt, QTimer
from qgis.PyQt.QtGui import QImage
from qgis.PyQt.QtWidgets import QApplication
from qgis.utils import iface

import processing

layer = QgsVectorLayer(os.environ["SHOT_INPUT"], "rzeki", "ogr")
QgsProject.instance().addMapLayer(layer)
iface.mapCanvas().setExtent(layer.extent())


def grab():
    for widget in QApplication.topLevelWidgets():
        if widget.isVisible() and widget.windowTitle().startswith("Wygładź"):
            # A palette of 256 colours, not dithered, keeps the picture small:
            # the dialog has few.
            image = widget.grab().toImage().convertToFormat(
                QImage.Format_Indexed8, Qt.AvoidDither | Qt.ThresholdDither
            )
            image.save(os.environ["SHOT_OUT"], "PNG", 0)
    os._exit(0)


QTimer.singleShot(4000, grab)
processing.execAlgorithmDialog(
    "curvista:smooth", {"INPUT": layer.id(), "DEGREE": 2, "KEEP_ATTRIBUTES": True}
)
PY
timeout 180 xvfb-run -a -s "-screen 0 1400x900x24" \
  qgis --nologo --noversioncheck --code "$tmp/shot.py" >"$tmp/qgis.log" 2>&1 || true
if [ ! -s "$tmp/dialog.png" ]; then
  cat "$tmp/qgis.log" >&2
  echo "qgis-dialog-screenshot: QGIS showed no dialog" >&2
  exit 1
fi
cp "$tmp/dialog.png" "$out"
echo "qgis-dialog-screenshot: $out ($(wc -c <"$out") bytes)"
