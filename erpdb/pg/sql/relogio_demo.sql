-- One clock reading for the whole demo script (PostgreSQL form of the SQLite statement): today
-- as a whole day count and now, both from the server's clock.
CREATE TEMP TABLE relogio_demo AS
SELECT floor(velta_sysdate())::double precision AS hoje,
       velta_sysdate()::double precision AS agora
