/* Additions to a database made from schema.sql, for this program's own use. Each statement
   may run again on a database that has it already: run this file once on an existing
   database, and again after every update of the program. */
SET TERM ^ ;

/* A new user tells the running clients, which then listen for that user's messages too. */
CREATE OR ALTER TRIGGER TBUSUARIOS_AI_NOVOUSUARIO FOR TBUSUARIOS
ACTIVE AFTER INSERT POSITION 0
AS
BEGIN
  POST_EVENT 'NovoUsuario';
END^

SET TERM ; ^
COMMIT;
