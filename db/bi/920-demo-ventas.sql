-- Demo sales rows for the demo report "Ventas por región" (catalogue code 10): 4,000 sales over
-- 2024 and 2025, five regions, eight sellers and six products, made by formulas so every
-- cluster holds the same rows. Re-runnable.
CREATE TABLE IF NOT EXISTS DEMO_VENTAS (
    ID        INTEGER PRIMARY KEY,
    FECHA     DATE          NOT NULL,
    REGION    VARCHAR(20)   NOT NULL,
    VENDEDOR  VARCHAR(40)   NOT NULL,
    PRODUCTO  VARCHAR(40)   NOT NULL,
    CANTIDAD  INTEGER       NOT NULL,
    PRECIO    NUMERIC(12,2) NOT NULL,
    TOTAL     NUMERIC(14,2) NOT NULL
);

INSERT INTO DEMO_VENTAS (ID, FECHA, REGION, VENDEDOR, PRODUCTO, CANTIDAD, PRECIO, TOTAL)
SELECT N,
       DATE '2024-01-01' + ((N * 37) % 731),
       (ARRAY['CENTRO', 'ESTE', 'NORTE', 'OESTE', 'SUR'])[1 + (N * 7) % 5],
       (ARRAY['Ana Benítez', 'Bruno Cáceres', 'Carla Duarte', 'Diego Escobar',
              'Elena Franco', 'Fabio Giménez', 'Gloria Herrera', 'Hugo Insfrán'])[1 + (N * 11) % 8],
       (ARRAY['Yerba mate 1 kg', 'Café molido 500 g', 'Azúcar 1 kg', 'Aceite 900 ml',
              'Harina 1 kg', 'Arroz 1 kg'])[1 + (N * 13) % 6],
       1 + (N * 17) % 24,
       P.PRECIO,
       (1 + (N * 17) % 24) * P.PRECIO
  FROM generate_series(1, 4000) AS N,
       LATERAL (SELECT (ARRAY[18500.00, 22900.00, 7800.00, 15400.00, 6900.00, 9200.00])
                       [1 + (N * 13) % 6]::NUMERIC(12,2) AS PRECIO) AS P
ON CONFLICT (ID) DO NOTHING;

-- The demo's registered databases point at the cluster they were loaded into, whatever its port.
UPDATE CONEXOES_BI SET PORTA = current_setting('port')::INTEGER
 WHERE ID IN (1, 2) AND HOST = '127.0.0.1' AND PORTA IS DISTINCT FROM current_setting('port')::INTEGER;
