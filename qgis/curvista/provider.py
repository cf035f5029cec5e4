"""The "Curvista" Processing provider: one algorithm, writing shapefiles only."""

import os

from qgis.core import QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from .algorithm import SmoothAlgorithm


class CurvistaProvider(QgsProcessingProvider):
    def id(self):
        return "curvista"

    def name(self):
        return "Curvista"

    def longName(self):  # noqa: N802
        return "Curvista"

    def icon(self):
        path = os.path.join(os.path.dirname(__file__), "curvista.svg")
        return QIcon(path) if os.path.exists(path) else QgsProcessingProvider.icon(self)

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(SmoothAlgorithm())

    # curvista-cli writes shapefiles, so Processing is asked for nothing else
    # (its temporary outputs included).
    def supportedOutputVectorLayerExtensions(self):  # noqa: N802
        return ["shp"]

    def defaultVectorFileExtension(self, hasGeometry=True):  # noqa: N802,N803
        return "shp"

    def supportsNonFileBasedOutput(self):  # noqa: N802
        return False
