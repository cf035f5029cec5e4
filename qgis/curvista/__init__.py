"""QGIS plugin entry: registers the Curvista Processing provider."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import CurvistaPlugin

    return CurvistaPlugin(iface)
