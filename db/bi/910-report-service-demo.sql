-- Demo catalogue: the demo reports of 900-demo-data.sql published as artefacts, so the API can
-- list and run them. Connection 1 is the registered database "BI local".

INSERT INTO QVRART (NCODART, CUIDART, CMODART, CTIPOART, CDESCART, CPROPART, NSITART, NIDCONEXAO)
VALUES (1, 'A3C5E7F90B1D2F4A6C8E0A2B4D6F8A0C', 'General', 'rtFRRelatorio',
        'Catálogo de informes', 'Informes del catálogo con su última versión.' || E'\r\n', 1, 1),
       (2, '6B1F0C5A2E9D4F7A8C3B1D0E9F8A7B6C', 'General', 'rtDinamico',
        'Bases de datos registradas',
        'Lista las bases de datos registradas' || E'\r\n' || 'para ejecutar informes.' || E'\r\n',
        1, 1),
       (3, '0F1E2D3C4B5A69788796A5B4C3D2E1F0', 'Ventas', 'rtFRModelo',
        'Factura (modelo demo)', 'Modelo de impresión de facturas.' || E'\r\n', 1, 1)
ON CONFLICT (NCODART) DO NOTHING;
-- Never moves the sequence backwards.
SELECT setval('gen_ncodart', GREATEST((SELECT MAX(NCODART) FROM QVRART)::BIGINT,
                                      (SELECT last_value FROM gen_ncodart), 3));
