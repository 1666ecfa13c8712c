// The printer of a print-model document type, read from the ERP stand-in at the session's
// dispatch point.

#include "core/Ostrivo/render/UBIImpressaoMatricial.h"

#include "framework/ErpTestDb.h"

#include <gtest/gtest.h>

using namespace ostrivo;

TEST(ImpressaoMatricialDb, PrinterOfADocumentTypeAtTheDispatchPoint)
{
    erptest::registerDefinition();
    erptest::exec("DELETE FROM CFGIMPD WHERE NCODITPDI IN (9931, 9932)");
    erptest::exec("DELETE FROM CFGTPDI WHERE NCODITPDI IN (9931, 9932)");
    erptest::exec("INSERT INTO CFGTPDI (NCODITPDI, CNOMETPDI) VALUES (9931, 'FACTURA H9'), "
                  "(9932, 'REMITO H9')");
    // The session runs at dispatch point 0; point 5's printer belongs to another place.
    erptest::exec("INSERT INTO CFGIMPD (NCODITPDI, NCOINPTEX, CNOMEIMPD) VALUES "
                  "(9931, 0, 'EPSON-CAJA'), (9931, 5, 'OTRA'), (9932, 5, 'SOLO-5')");
    EXPECT_EQ(CarregaImpressoraPorTipoModelo(QStringLiteral("Factura H9")),
              QStringLiteral("EPSON-CAJA"));
    EXPECT_EQ(CarregaImpressoraPorTipoModelo(QStringLiteral("Remito H9")), QString());
    EXPECT_EQ(CarregaImpressoraPorTipoModelo(QStringLiteral("No existe")), QString());
    // A name that looks like SQL is only a value.
    EXPECT_EQ(CarregaImpressoraPorTipoModelo(QStringLiteral("x' OR '1'='1")), QString());
    erptest::exec("DELETE FROM CFGIMPD WHERE NCODITPDI IN (9931, 9932)");
    erptest::exec("DELETE FROM CFGTPDI WHERE NCODITPDI IN (9931, 9932)");
}
