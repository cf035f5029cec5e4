"""The plugin object QGIS loads: it only adds and removes the provider."""

from qgis.core import QgsApplication

from .provider import CurvistaProvider


class CurvistaPlugin:
    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    # qgis_process calls this one only; the desktop calls it before initGui.
    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            self.provider = CurvistaProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
