"""The algorithm "Wygładź linie i poligony": curvista-cli on one line or
polygon layer, read and written in the formats QGIS's layers and output
name give (shapefile, GeoPackage, GeoJSON, FlatGeobuf, ...)."""

from qgis.core import (
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingParameterBoolean,
    QgsProcessingParameterDistance,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterNumber,
    QgsProcessingParameterVectorDestination,
)

from . import runner

class SmoothAlgorithm(QgsProcessingAlgorithm):
    INPUT = "INPUT"
    DEGREE = "DEGREE"
    KEEP_ATTRIBUTES = "KEEP_ATTRIBUTES"
    KEEP_ZM = "KEEP_ZM"
    COVERAGE = "COVERAGE"
    EXACT = "EXACT"
    MAX_DEVIATION = "MAX_DEVIATION"
    OUTPUT = "OUTPUT"
    REPORT = "REPORT"

    def createInstance(self):  # noqa: N802
        return SmoothAlgorithm()

    def name(self):
        return "smooth"

    def displayName(self):  # noqa: N802
        return "Wygładź linie i poligony"

    def tags(self):
        return ["wygładzanie", "smooth", "smoothing", "linie", "poligony", "curvista"]

    def shortHelpString(self):  # noqa: N802
        return (
            "Wygładza linie lub krawędzie poligonów warstwy programem curvista-cli "
            "i zapisuje wynik jako nową warstwę w formacie, który wskazuje jej nazwa "
            "(ArcView Shapefile, GeoPackage, GeoJSON, FlatGeobuf, ...). Każda część linii "
            "zachowuje swoje końce, każdy pierścień pozostaje zamknięty.\n\n"
            "Stopień wygładzenia 1, 2 lub 3: warstwa wygładzona zawiera około 2, 4 "
            "lub 8 razy więcej węzłów.\n\n"
            "Wartości atrybutów oraz współrzędne Z i M są domyślnie zachowywane (Z i M "
            "wygładzane jak X i Y), jak w narzędziach GDAL i QGIS; bez zaznaczenia "
            "pola wyniku są puste, a wynik dwuwymiarowy.\n\n"
            "Topologia warstwy nie zostanie zachowana (poligony leżące bardzo blisko "
            "siebie mogą na siebie zachodzić), chyba że zaznaczono zachowanie "
            "wspólnych granic: wtedy każda wspólna granica poligonów sąsiednich jest "
            "wygładzana raz, dla obu sąsiadów, a linie zachowują połączenia (koniec "
            "linii na innej linii pozostaje na niej, wspólne odcinki są wygładzane "
            "raz).\n\n"
            "Pierścienie poligonów, które po wygładzeniu przecinają się, są "
            "naprawiane; surowy wynik zostawia je takimi, jakie dało wygładzanie.\n\n"
            "Maks. odchylenie (w jednostkach warstwy, puste: bez ograniczenia): żadna "
            "linia ani pierścień wyniku nie odchodzi od wejścia dalej; odcinki, które "
            "odeszłyby dalej, są wygładzane słabiej, w razie potrzeby zostają jak w "
            "wejściu.\n\n"
            "Raport (opcjonalny) to warstwa z obiektem dla każdego obiektu wejściowego, "
            "którego wynik naprawiono lub pominięto, z jego geometrią wejściową: numer "
            "obiektu, co zrobiono, liczba pierścieni lub części, zmiana pola w % i "
            "odchylenie wyniku od wejścia."
        )

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(
            QgsProcessingParameterFeatureSource(
                self.INPUT,
                "Warstwa liniowa lub poligonowa",
                [QgsProcessing.TypeVectorLine, QgsProcessing.TypeVectorPolygon],
            )
        )
        self.addParameter(
            QgsProcessingParameterNumber(
                self.DEGREE,
                "Stopień wygładzenia",
                QgsProcessingParameterNumber.Integer,
                2,
                False,
                1,
                3,
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(self.KEEP_ATTRIBUTES, "Zachowaj wartości atrybutów", True)
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.KEEP_ZM, "Zachowaj współrzędne Z i M", True
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.COVERAGE,
                "Zachowaj wspólne granice poligonów i połączenia linii",
                False,
            )
        )
        self.addParameter(
            QgsProcessingParameterBoolean(
                self.EXACT, "Surowy wynik, bez naprawy pierścieni", False
            )
        )
        # Optional, no bound by default; in the input layer's units.
        self.addParameter(
            QgsProcessingParameterDistance(
                self.MAX_DEVIATION,
                "Maks. odchylenie (puste: bez ograniczenia)",
                None,
                self.INPUT,
                True,
                0.0,
            )
        )
        self.addParameter(
            QgsProcessingParameterVectorDestination(
                self.OUTPUT, "Warstwa wygładzona", QgsProcessing.TypeVectorAnyGeometry
            )
        )
        self.addParameter(
            QgsProcessingParameterVectorDestination(
                self.REPORT,
                "Raport naprawionych i pominiętych obiektów",
                QgsProcessing.TypeVectorAnyGeometry,
                None,
                True,
                False,
            )
        )

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        program = runner.find_program()
        if program is None:
            raise QgsProcessingException(
                "Nie znaleziono programu curvista-cli (zainstaluj pakiet curvista "
                "lub wskaż program zmienną CURVISTA_CLI)"
            )
        # A layer in a format curvista-cli reads goes to it as it is, so its
        # field names, types and values stay what they are; anything else
        # (a selection, a filter, a database layer) Processing writes out
        # first, as a GeoPackage.
        output = self.parameterAsOutputLayer(parameters, self.OUTPUT, context)
        refusal = runner.output_refusal(output)
        if refusal:
            raise QgsProcessingException(refusal)
        source, layer_name = self.parameterAsCompatibleSourceLayerPathAndLayerName(
            parameters, self.INPUT, context, runner.SOURCE_FORMATS, "gpkg", feedback
        )
        degree = self.parameterAsInt(parameters, self.DEGREE, context)
        keep = self.parameterAsBool(parameters, self.KEEP_ATTRIBUTES, context)
        extra = []
        # The program keeps Z and M unless told otherwise.
        if self.parameterAsBool(parameters, self.KEEP_ZM, context):
            extra.append("--keep-zm")
        else:
            extra.append("--2d")
        if self.parameterAsBool(parameters, self.COVERAGE, context):
            extra.append("--coverage")
        if self.parameterAsBool(parameters, self.EXACT, context):
            extra.append("--exact")
        if parameters.get(self.MAX_DEVIATION) is not None:
            extra.extend(
                runner.deviation_option(
                    self.parameterAsDouble(parameters, self.MAX_DEVIATION, context)
                )
            )
        # Optional, off unless asked for: Processing gives no name then.
        report = self.parameterAsOutputLayer(parameters, self.REPORT, context)
        if report:
            refusal = runner.output_refusal(report)
            if refusal:
                raise QgsProcessingException("Raport: " + refusal)
            extra.extend(["--report", report])
        args = runner.build_arguments(
            program, source, output, degree, keep, extra, runner.layer_option(source, layer_name)
        )
        feedback.pushCommandInfo(" ".join(args))

        outcome = runner.run(
            args,
            on_progress=lambda fraction: feedback.setProgress(100.0 * fraction),
            is_cancelled=feedback.isCanceled,
        )
        for line in outcome.summary:
            feedback.pushInfo(line)
        for line in outcome.messages:
            feedback.reportError(line, False)
        verdict = runner.judge(outcome)
        if verdict.kind == "stopped":
            feedback.pushInfo(verdict.message)
            return {}
        if verdict.kind == "failed":
            raise QgsProcessingException(verdict.message)
        if verdict.kind == "limit":
            # The shapes smoothed before the limit are saved: a result, not
            # a failure.
            feedback.reportError(verdict.message, False)
        results = {self.OUTPUT: output}
        if report:
            results[self.REPORT] = report
        return results
